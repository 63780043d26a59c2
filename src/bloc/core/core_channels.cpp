// The event channels' news: notifications for the agent, the unread-dialogue badge (the
// messengers item and the launcher entry), data for the telephony controller and the
// messages on coreEventStream for the messenger controllers.

#include "bloc/core/core_channels.h"

#include "data_providers/api_data_providers/messenger_api_data_provider.h"
#include "repositories/inside_info_repository.h"
#include "repositories/messenger_api_repository.h"
#include "repositories/notification_taskbar_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/user_repository.h"
#include "services/helpers/check_helper.h"

#include <QCoreApplication>
#include <QPointer>

#include <stdexcept>

namespace qv {

namespace {

QString dearManager()
{
    return QCoreApplication::translate("qv", "Dear Manager");
}

} // namespace

void CoreEventStream::add(const CoreEvent &event)
{
    if (!m_closed)
        Q_EMIT message(event);
}

CoreChannels::CoreChannels(Collaborators collaborators, Host host)
    : m_c(std::move(collaborators))
    , m_host(std::move(host))
    , m_stream(new CoreEventStream(this))
{
    if (!m_c.users || !m_c.settings || !m_c.isResumed || !m_host.isComplete())
        throw std::invalid_argument("CoreChannels: the user and settings repositories are required");
}

void CoreChannels::stop()
{
    m_stream->close();
    m_pendingDialogRequest.reset();
}

void CoreChannels::openDialogFromLink(const QString &projectId, const QString &dialogId)
{
    CoreOpenDialogFromDeepLinkEvent request { projectId, dialogId };
    // Kept only until the list is there: kept longer, a later reload of the list would open
    // a chat the agent has closed since.
    if (m_messengerReady)
        m_stream->add(request);
    else
        m_pendingDialogRequest = request;
}

void CoreChannels::messengerListReady(MessengerReadyCoreEvent, Out)
{
    m_messengerReady = true;
    if (!m_pendingDialogRequest)
        return;
    m_stream->add(*m_pendingDialogRequest);
    m_pendingDialogRequest.reset();
}

NotificationsAndSoundsSettings CoreChannels::soundSettings() const
{
    return m_c.settings->getSettings().notificationsAndSoundsSettings();
}

QCoro::Task<CoreChannels::DialogCounts> CoreChannels::getUpdatedDialogs()
{
    const std::optional<User> user = m_c.users->getUser();
    if (!user || !m_c.messenger || !m_c.messenger->messengerProvider())
        throw std::runtime_error("the messenger is not available");
    MessengerAPIDataProvider *provider = m_c.messenger->messengerProvider();
    try {
        // Both requests are under way at once.
        QCoro::Task<qint64> queue = provider->getDialogsWithoutManager(user->veskId());
        QCoro::Task<QList<MessengerDialog>> opened = provider->getOpenedDialogsByManager(user->veskId());
        DialogCounts counts;
        counts.dialogsWithoutManager = int(co_await std::move(queue));
        counts.openedDialogs = co_await std::move(opened);
        co_return counts;
    } catch (const std::exception &error) {
        log.e(m_host.owner, QStringLiteral("_getUpdatedDialogs"), LogError::withStack(error));
        throw std::runtime_error(error.what());
    }
}

int CoreChannels::dialogsCount(const DialogCounts &counts) const
{
    qint64 total = counts.dialogsWithoutManager;
    for (const MessengerDialog &dialog : counts.openedDialogs) {
        if (dialog.id() != m_openedDialogId)
            total += dialog.unreadCount();
    }
    return int(total);
}

QCoro::Task<> CoreChannels::updateBadge(DialogsWSSCoreEvent event, Out out)
{
    int count = 0;
    if (event.count) {
        count = *event.count;
    } else {
        const std::optional<User> user = m_c.users->getUser();
        if (!user || !user->veskId())
            co_return;
        try {
            const DialogCounts counts = co_await getUpdatedDialogs();
            if (out.isDone())
                co_return;
            count = dialogsCount(counts);
        } catch (...) {
            m_host.reportFailure(QStringLiteral("_dialogsWSSCoreEvent"), std::current_exception());
            co_return;
        }
    }
    try {
        if (count < 1) {
            if (m_c.taskbar)
                m_c.taskbar->clearNotification();
            out(m_host.state().removeNavigationMenuNotifyIndex());
        } else {
            if (m_c.taskbar)
                m_c.taskbar->setNotificationNumber(count);
            out(m_host.state().addNavigationMenuNotifyIndex(count));
        }
    } catch (...) {
        m_host.reportFailure(QStringLiteral("_dialogsWSSCoreEvent"), std::current_exception());
    }
}

void CoreChannels::refreshDialogs(std::function<void(const DialogCounts &)> then)
{
    QPointer<CoreChannels> self(this);
    m_host.runDetached(
        [](QPointer<CoreChannels> self, std::function<void(const DialogCounts &)> then) -> QCoro::Task<> {
            const DialogCounts counts = co_await self->getUpdatedDialogs();
            if (!self || self->m_host.isClosed())
                co_return;
            self->m_host.raise(DialogsWSSCoreEvent { self->dialogsCount(counts) });
            if (then)
                then(counts);
        }(self, std::move(then)),
        QStringLiteral("dialogue counts"));
}

void CoreChannels::newDialog()
{
    const auto sounds = soundSettings();
    if (sounds.isMessengerPushNotificationEnabled()) {
        m_host.notify(QCoreApplication::translate("qv", "You have a new dialog in queue"), dearManager(),
            sounds.isMessengerSoundNotificationOnDialogueEnabled());
    }
    refreshDialogs([this](const DialogCounts &c) {
        m_stream->add(NewDialogNotificationWSSCoreEvent { c.dialogsWithoutManager });
    });
}

void CoreChannels::dialogTaken()
{
    refreshDialogs([this](const DialogCounts &c) {
        m_stream->add(DialogTakenNotificationWSSCoreEvent { c.dialogsWithoutManager, c.openedDialogs });
    });
}

void CoreChannels::dialogClosed(const QString &dialogId, bool isAutoClosedByTimeout)
{
    refreshDialogs([this, dialogId, isAutoClosedByTimeout](const DialogCounts &c) {
        if (isAutoClosedByTimeout)
            m_stream->add(DialogAutoClosedNotificationWSSCoreEvent {
                c.dialogsWithoutManager, c.openedDialogs, dialogId });
        else
            m_stream->add(DialogClosedNotificationWSSCoreEvent { c.dialogsWithoutManager, c.openedDialogs });
    });
}

void CoreChannels::dialogCounterCleared(const QString &dialogId)
{
    m_stream->add(DialogCounterClearedWSSCoreEvent { dialogId });
    refreshDialogs({});
}

void CoreChannels::chatMessage(const MessengerWSSDialogChat &chat)
{
    refreshDialogs([this, chat](const DialogCounts &c) {
        m_stream->add(ChatMessageWSSCoreEvent { c.dialogsWithoutManager, c.openedDialogs, chat });
        if (chat.dialogId() == m_openedDialogId && m_c.isResumed())
            return;
        if (chat.lastMessages().isEmpty()
            || chat.lastMessages().last().direction() == MessengerDialogChatMessageDirection::fromManager)
            return;
        const auto sounds = soundSettings();
        if (!sounds.isMessengerPushNotificationEnabled())
            return;
        m_host.notify(QCoreApplication::translate("qv", "You have a message from ") + chat.client(),
            dearManager(), sounds.isMessengerSoundNotificationOnMessageEnabled());
    });
}

void CoreChannels::dialogTransferred(const QString &fromManagerFio)
{
    const auto sounds = soundSettings();
    if (!sounds.isMessengerPushNotificationEnabled())
        return;
    // The catalogues place the name where their language wants it; a text without the
    // placeholder still names the colleague.
    QString body = QCoreApplication::translate("qv", "A new dialogue has been transferred to you");
    const QString placeholder = QStringLiteral("{managerName}");
    if (body.contains(placeholder))
        body.replace(placeholder, fromManagerFio);
    else
        body += QStringLiteral(": ") + fromManagerFio;
    m_host.notify(body, dearManager(), sounds.isMessengerSoundNotificationOnDialogueEnabled());
}

void CoreChannels::clientContactDetailsReceived()
{
    const auto sounds = soundSettings();
    if (!sounds.isMessengerPushNotificationEnabled())
        return;
    m_host.notify(QCoreApplication::translate("qv", "The client has shared their contact details"), QString(),
        sounds.isMessengerSoundNotificationOnMessageEnabled());
}

void CoreChannels::outboundCall(const QString &to, const QString &from)
{
    m_c.voip.send(SetClientDataFromTelephonyEvent { to, QString(), from, QString() });
}

void CoreChannels::callTransferred(
    const QString &originClid, const QString &caller, const QString &to, std::optional<QString> clientId)
{
    m_c.voip.send(SetActiveCallNumberAfterTransferEvent { caller, originClid, to, clientId });
}

void CoreChannels::crmData(const QString &caller, const Json &data)
{
    try {
        const CRMCallData crm = CRMCallData::fromJson(data);
        const std::optional<QString> name = crm.getClientName();
        if (!name || !m_c.voip.isOpen())
            return;
        m_c.voip.send(SetClientNameToCallVoIPEvent { caller, *name });
        m_c.voip.send(SetCrmDataToCallVoIPEvent { caller, crm });
    } catch (...) {
        m_host.reportFailure(QStringLiteral("onCrmData: %1").arg(caller), std::current_exception());
    }
}

void CoreChannels::contactsSyncedMiniCrm()
{
    m_host.runDetached(nameActiveCallFromMiniCrm(), QStringLiteral("onContactsSyncedMiniCrm"));
}

QCoro::Task<> CoreChannels::nameActiveCallFromMiniCrm()
{
    const std::optional<User> user = m_c.users->getUser();
    if (!user || !m_c.voip.isOpen() || !m_c.insideInfo)
        co_return;
    const std::optional<ExtendedCall> call = m_c.voip.state()->activeCall;
    if (!call)
        co_return;
    const QString number = call->number();
    // A colleague's extension is no client; a project with a CRM of its own is not served
    // by the mini-CRM.
    if (checkNumberIsSip(number) || number.size() <= 5 || user->crmIntegrationExists())
        co_return;
    QPointer<CoreChannels> self(this);
    const VoIPPort voip = m_c.voip;
    const CRMCallData crm = co_await m_c.insideInfo->getCallerDataFromCRM(number);
    if (!self || self->m_host.isClosed() || !voip.isOpen())
        co_return;
    const std::optional<ExtendedCall> stillActive = voip.state()->activeCall;
    if (!stillActive)
        co_return;
    const QString name = crm.getClientName().value_or(stillActive->number());
    voip.send(SetClientNameToCallVoIPEvent { stillActive->number(), name });
    voip.send(SetCrmDataToCallVoIPEvent { stillActive->number(), crm });
}

} // namespace qv
