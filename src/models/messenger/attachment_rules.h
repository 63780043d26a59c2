#pragma once

#include "models/messenger/messenger_integrations.h"
#include "models/messenger/picked_file.h"

#include <QList>
#include <QStringList>

namespace qv {

/// The outcome of adding files to a chat's selection.
struct AttachmentCheck
{
    QList<PickedFile> files; ///< the selection after the addition, at most the count limit
    bool fileSizeExceeded = false; ///< a file of this addition was refused for its size
    QStringList alerts; ///< one translated alert per refusal, in the order of the files
};

/**
 * @brief The checks a chat applies when files are added to its selection.
 *
 * Only the names and sizes are looked at (never the contents), so a file far above every
 * limit is refused before anything reads it. The format check takes the extensions of
 * the broad table for every channel; the size limit is the dialogue channel's own for the
 * file's kind (audio counts as a file).
 */
namespace AttachmentRules {

constexpr int filesCountLimit = 10;

AttachmentCheck check(
    QList<PickedFile> chosen, const QList<PickedFile> &added, MessengerIntegrations integration);

/// True when the extension is in the broad table (what the check accepts).
bool isAcceptedFormat(const PickedFile &file);

/// The kind a size limit is looked up by: audio counts as a file.
MediaType limitKind(const PickedFile &file);

} // namespace AttachmentRules
} // namespace qv
