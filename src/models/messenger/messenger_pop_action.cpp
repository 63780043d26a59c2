#include "models/messenger/messenger_pop_action.h"

namespace qv {

namespace {

const QString kAction = QStringLiteral("action");
const QString kClose = QStringLiteral("closeDialog");
const QString kTransfer = QStringLiteral("transferDialog");
const QString kToManagerId = QStringLiteral("toManagerId");
const QString kMessage = QStringLiteral("message");

} // namespace

QVariantMap messengerPopActionToVariant(const MessengerPopAction &action)
{
    if (const auto *transfer = std::get_if<TransferDialog>(&action))
        return { { kAction, kTransfer }, { kToManagerId, transfer->toManagerId },
            { kMessage, transfer->message } };
    return { { kAction, kClose } };
}

std::optional<MessengerPopAction> messengerPopActionFromVariant(const QVariant &result)
{
    // QML hands a JavaScript object over as a QJSValue-backed map; toMap() reads both.
    if (!result.isValid() || !result.canConvert<QVariantMap>())
        return std::nullopt;
    const QVariantMap map = result.toMap();
    const QString action = map.value(kAction).toString();
    if (action == kClose)
        return CloseDialog {};
    if (action == kTransfer) {
        const QString toManagerId = map.value(kToManagerId).toString();
        // A transfer to nobody would only fail at the service; it is no decision.
        if (toManagerId.isEmpty())
            return std::nullopt;
        return TransferDialog { toManagerId, map.value(kMessage).toString() };
    }
    return std::nullopt;
}

} // namespace qv
