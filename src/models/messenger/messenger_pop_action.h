#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <variant>

namespace qv {

/// The chat closes the dialogue.
struct CloseDialog
{
    bool operator==(const CloseDialog &) const = default;
};

/// The chat hands the dialogue to another manager with a message.
struct TransferDialog
{
    QString toManagerId; ///< the receiving manager's messenger id
    QString message; ///< may be empty
    bool operator==(const TransferDialog &) const = default;
};

/// What the chat page of one dialogue returns to the dialogue list when it closes with a
/// decision (leaving without one returns no action).
using MessengerPopAction = std::variant<CloseDialog, TransferDialog>;

/**
 * The form a chat page pops its decision with (the navigator carries a QVariant):
 * `{"action": "closeDialog"}` or `{"action": "transferDialog", "toManagerId": ..., "message": ...}`.
 */
QVariantMap messengerPopActionToVariant(const MessengerPopAction &action);
/// The decision a chat page popped with; none for no result or anything else.
std::optional<MessengerPopAction> messengerPopActionFromVariant(const QVariant &result);

} // namespace qv
