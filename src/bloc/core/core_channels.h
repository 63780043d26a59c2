#pragma once

#include "bloc/bloc/bloc.h"
#include "bloc/core/core_events.h"
#include "bloc/core/core_unit_host.h"
#include "bloc/voip/voip_port.h"
#include "models/settings/notifications_and_sounds_settings.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <optional>
#include <variant>

namespace qv {

class InsideInfoRepository;
class MessengerAPIRepository;
class NotificationTaskbarRepository;
class SettingsRepository;
class UserRepository;

/// Stream of the main page's news for the messenger controllers; delivered to the
/// listeners connected at the time, silent once closed.
class CoreEventStream : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    void add(const CoreEvent &event);
    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void message(const qv::CoreEvent &event);

private:
    bool m_closed = false;
};

/**
 * @brief The event channels' news as the main page fans it out: notifications for the
 * agent, the unread-dialogue badge (the messengers item and the launcher entry), caller data
 * for the telephony controller, and the messages on the stream for the messenger
 * controllers (with a dialogue link held until the messenger list is ready).
 *
 * Its slice of the main page's state is the badge map (`navigationMenuNotifyValues`).
 */
class CoreChannels : public QObject
{
    Q_OBJECT

public:
    /// What the unit hands back to the controller.
    using Request = std::variant<DialogsWSSCoreEvent>;
    using Host = CoreUnitHost<Request>;
    using Out = Emitter<CoreState>;

    struct Collaborators
    {
        UserRepository *users = nullptr;
        SettingsRepository *settings = nullptr;
        MessengerAPIRepository *messenger = nullptr; ///< optional: no badge counts
        NotificationTaskbarRepository *taskbar = nullptr; ///< optional: no launcher badge
        VoIPPort voip {}; ///< optional: caller data is dropped
        InsideInfoRepository *insideInfo = nullptr; ///< optional: no mini-CRM names
        /// Whether the application is in the foreground.
        std::function<bool()> isResumed;
    };

    CoreChannels(Collaborators collaborators, Host host);

    /// The stream the messenger controllers listen to (a child of this unit).
    CoreEventStream *stream() const { return m_stream; }
    /// The dialogue whose chat is open: its unread messages are not counted.
    QString openedDialogId() const { return m_openedDialogId; }
    void setOpenedDialogId(const QString &id) { m_openedDialogId = id; }

    // The handlers of the unit's events.
    QCoro::Task<> updateBadge(DialogsWSSCoreEvent event, Out out);
    void messengerListReady(MessengerReadyCoreEvent event, Out out);

    /// A dialogue link: handed on now when the messenger list is ready, else once it is.
    void openDialogFromLink(const QString &projectId, const QString &dialogId);

    // The channels' news.
    void newDialog();
    void dialogTaken();
    void dialogClosed(const QString &dialogId, bool isAutoClosedByTimeout);
    void dialogCounterCleared(const QString &dialogId);
    void chatMessage(const MessengerWSSDialogChat &chat);
    void dialogTransferred(const QString &fromManagerFio);
    void clientContactDetailsReceived();
    void outboundCall(const QString &to, const QString &from);
    void callTransferred(
        const QString &originClid, const QString &caller, const QString &to, std::optional<QString> clientId);
    void crmData(const QString &caller, const Json &data);
    void contactsSyncedMiniCrm();

    /// Closes the stream and forgets a held link (the controller closes).
    void stop();

private:
    struct DialogCounts
    {
        int dialogsWithoutManager = 0;
        QList<MessengerDialog> openedDialogs;
    };
    /// The queue size and the agent's open dialogues, both asked at once.
    QCoro::Task<DialogCounts> getUpdatedDialogs();
    /// The badge: the queue plus the unread messages of open dialogues but the one on screen.
    int dialogsCount(const DialogCounts &counts) const;
    /// Fetches the counts, updates the badge, then runs `then` with them.
    void refreshDialogs(std::function<void(const DialogCounts &)> then);
    /// Names the active call's client from the mini-CRM after its contacts were synchronised.
    QCoro::Task<> nameActiveCallFromMiniCrm();
    NotificationsAndSoundsSettings soundSettings() const;

    Collaborators m_c;
    Host m_host;
    CoreEventStream *m_stream;
    QString m_openedDialogId;
    /// A dialogue link that came before the messenger list's first load: handed on once,
    /// when the list says it is ready. Links after that go straight to the list.
    std::optional<CoreOpenDialogFromDeepLinkEvent> m_pendingDialogRequest;
    bool m_messengerReady = false;
};

} // namespace qv
