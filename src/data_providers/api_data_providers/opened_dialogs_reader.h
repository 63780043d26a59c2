#pragma once

#include "models/messenger/messenger_dialog.h"

#include <QByteArrayView>
#include <QList>

#include <optional>

namespace qv {

/**
 * @brief Reads the service's answer listing the agent's open dialogues from its text straight
 * into the dialogue records, in one pass, newest activity first (the reverse of the service's
 * order), as MessengerAPIDataProvider::readOpenedDialogs does from the parsed answer.
 *
 * The list of thousands of dialogues is the largest answer the list waits for: reading it
 * into a JSON tree first and walking the tree after took twice as long. Pure (no Qt object):
 * it may run on any thread.
 *
 * It reads the plain form: an object whose "result" is a list of dialogues, and no "error".
 * A dialogue it cannot take as it passes (a missing or mistyped field, an entry that is no
 * object) is read on its own from its own text the general way when it is among the newest
 * kept, and skipped (counted, with the first reason) when that fails too, so one bad entry
 * never costs a second reading of the whole list. For anything else (an error answer, a result that is not a
 * list, malformed or too deeply nested text) it gives nothing, and the caller reads the answer the general
 * way.
 */
struct OpenedDialogsAnswer
{
    /// At most the newest `most`, newest first.
    QList<MessengerDialog> dialogs;
    /// How many the answer listed.
    std::size_t listed = 0;
    /// How many of the newest `most` entries could not be read, and why the first could not.
    std::size_t skipped = 0;
    QString firstSkipReason;
};

/// The newest `most` dialogues of the answer are kept (the last of the service's order); the
/// reader never holds more than twice as many.
std::optional<OpenedDialogsAnswer> readOpenedDialogsAnswer(QByteArrayView text, std::size_t most);

} // namespace qv
