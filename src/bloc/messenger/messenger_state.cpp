#include "bloc/messenger/messenger_state.h"
#include "app/app_routes.h"

#include "services/helpers/date_time_helper.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace qv {

MessengerState MessengerState::loaded(
    int dialogsWithoutManager, QList<MessengerDialog> dialogs, bool isDataLoading)
{
    MessengerState s;
    s.status = Status::loaded;
    s.dialogsWithoutManager = dialogsWithoutManager;
    s.openedDialogs = std::move(dialogs);
    s.isDataLoading = isDataLoading;
    return s;
}

MessengerState MessengerState::error(QString message)
{
    MessengerState s;
    s.status = Status::error;
    s.message = std::move(message);
    return s;
}

MessengerState MessengerState::noVeskId(qint64 projectId)
{
    MessengerState s;
    s.status = Status::noVeskId;
    s.projectId = projectId;
    return s;
}

MessengerState MessengerState::copyWith(std::optional<int> dialogsWithoutManager,
    std::optional<QList<MessengerDialog>> dialogs, std::optional<bool> isDataLoading) const
{
    return loaded(dialogsWithoutManager.value_or(this->dialogsWithoutManager),
        dialogs ? *dialogs : openedDialogs, isDataLoading.value_or(this->isDataLoading));
}

namespace {

template<class Keep> QList<MessengerDialogItem> itemsOf(const QList<MessengerDialog> &dialogs, Keep keep)
{
    QList<MessengerDialogItem> items;
    items.reserve(dialogs.size());
    for (const MessengerDialog &dialog : dialogs) {
        if (keep(dialog))
            items.append(MessengerDialogItem { dialog });
    }
    return items;
}

} // namespace

QList<MessengerDialogItem> MessengerState::dialogs() const
{
    return itemsOf(openedDialogs, [](const MessengerDialog &) { return true; });
}

QList<MessengerDialogItem> MessengerState::smsDialogs() const
{
    return itemsOf(openedDialogs, [](const MessengerDialog &d) { return d.isSmsMessengerDialog(); });
}

QList<MessengerDialogItem> MessengerState::chatDialogs() const
{
    return itemsOf(openedDialogs, [](const MessengerDialog &d) { return !d.isSmsMessengerDialog(); });
}

QString MessengerDialogItem::name() const
{
    const QString name = dialog.dialogName();
    return name.isEmpty() ? dialog.phone() : name;
}

QString MessengerDialogItem::channel() const
{
    return dialog.isSmsMessengerDialog() ? QStringLiteral("sms") : dialog.integrationName();
}

QString MessengerDialogItem::lastMessageTime() const
{
    return DateTimeHelper::formatLastMessageTime(dialog.lastMessageTime());
}

QString MessengerDialogItem::lastMessagePreview() const
{
    const QString &text = dialog.lastMessage();
    if (text.size() <= previewCharacters)
        return text;
    // Whether a character starts at the limit depends on what comes before it and on the
    // character there (two units when it is a surrogate pair), never on what follows: only
    // that much of a message of any length is looked at.
    const QString head = text.left(previewCharacters + 2);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, head);
    graphemes.setPosition(previewCharacters);
    const qsizetype end = graphemes.isAtBoundary() ? previewCharacters : graphemes.toPreviousBoundary();
    return text.left(std::max<qsizetype>(end, 0)) + QChar(0x2026);
}

bool MessengerDialogItem::isFromManager() const
{
    return dialog.direction() == MessengerDialogChatMessageDirection::fromManager;
}

QString MessengerDialogItem::chatRoute() const
{
    return dialog.isSmsMessengerDialog() ? AppRoutes::smsMessengerDialogChat : AppRoutes::messengerDialog;
}

QVariantMap MessengerDialogItem::chatRouteArguments() const
{
    if (dialog.isSmsMessengerDialog())
        return { { QStringLiteral("phone"), dialog.phone() },
            { QStringLiteral("clientId"), dialog.googleClientId() } };
    // The chat page's header, its caller information and its CRM hand-off read the name, the
    // messenger user name and the visitor id the list already knows: the hand-off sends the
    // user name to the service along with the client's data.
    return { { QStringLiteral("dialogId"), dialog.id() }, { QStringLiteral("phone"), dialog.phone() },
        { QStringLiteral("integrationName"), dialog.integrationName() },
        { QStringLiteral("dialogName"), name() }, { QStringLiteral("userName"), dialog.userName() },
        { QStringLiteral("googleClientId"), dialog.googleClientId() } };
}

} // namespace qv
