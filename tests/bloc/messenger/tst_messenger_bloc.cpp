// The dialogue list as the main page's route makes it, against the local service: the first
// load and what it tells the main page, the event channels' news (also while a load runs),
// taking, transferring and closing dialogues, and dialogue links before and after the load.

#include "app/app_deep_linking.h"
#include "bloc/core/core_channels.h"
#include "bloc/messenger/messenger_bloc.h"
#include "bloc/messenger/messenger_routes.h"
#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_bloc.h"
#include "env/env.h"
#include "repositories/user_repository.h"
#include "support/core_harness.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

QStringList ids(const MessengerState &state)
{
    QStringList list;
    for (const MessengerDialog &dialog : state.openedDialogs)
        list << dialog.id();
    return list;
}

qint64 unreadOf(const MessengerState &state, const QString &id)
{
    for (const MessengerDialog &dialog : state.openedDialogs) {
        if (dialog.id() == id)
            return dialog.unreadCount();
    }
    return -1;
}

} // namespace

class TstMessengerBloc : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    std::unique_ptr<CoreHarness> m_core;
    QString m_projectId;

    MessengerBloc *messenger() const { return m_core->scope()->get<MessengerBloc>(); }
    const MessengerState &state() const { return messenger()->state(); }

    /// Starts the main page's controllers; the list's controller is made by the first lookup.
    void startCore()
    {
        m_core = std::make_unique<CoreHarness>(*m_env.context);
        m_core->extraProviders.push_back(messengerBlocProvider());
        m_core->start();
    }

    bool waitLoaded() const
    {
        return CoreHarness::settleUntil([this] { return state().isLoaded() && !state().isDataLoading; });
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
    }

    void cleanupTestCase() { m_service.stop(); }

    void init()
    {
        QVERIFY(m_service.reset());
        m_env.rebuild();
        const User user = signInDemoAgent(*m_env.appRepository());
        m_projectId = QString::number(user.id());
    }

    void cleanup()
    {
        m_core.reset();
        m_env.clear();
    }

    // The route's load: the list newest first, the queue size, and for the main page its
    // badge (the queue and the unread messages, counted as the main page counts them, so the
    // two counts never take turns) and the ready signal.
    void firstLoad()
    {
        startCore();
        QCOMPARE(state().status, MessengerState::Status::loading);
        QVERIFY(waitLoaded());
        QCOMPARE(ids(state()), (QStringList { "d-1001", "d-1002", "d-1003", "d-1004" }));
        QCOMPARE(state().dialogsWithoutManager, 3);
        QVERIFY(CoreHarness::settleUntil([this] { return m_core->state().messengersBadge() == 5; }, 15000));
        // Both counts are in: the badge stays.
        CoreHarness::settle(300);
        QCOMPARE(m_core->state().messengersBadge(), 5);
    }

    // With a chat open, a load of the list's own (the retry, the internet back) tells the main
    // page the count the main page itself makes from the same answers: the queue and the unread
    // messages outside the open chat. The next news, which the main page counts itself,
    // leaves the badge where it is.
    void badgeAgreesWithTheMainPageWhileAChatIsOpen()
    {
        startCore();
        QVERIFY(waitLoaded());
        QVERIFY(CoreHarness::settleUntil([this] { return m_core->state().messengersBadge() == 5; }, 15000));
        messenger()->openDialogChat(QStringLiteral("d-1001"));
        // The list's cache lives one second: this load reads the service's list again.
        CoreHarness::settle(1100);
        messenger()->load();
        QVERIFY(CoreHarness::settleUntil([this] { return m_core->state().messengersBadge() == 3; }, 15000));
        const QByteArray frame = R"({"event":"dialog_counter_cleared_vesk","text":{"dialog_id":"d-1002"}})";
        QCOMPARE(m_service.sendEvent(QStringLiteral("chat"), parseJson(frame)), 1);
        QVERIFY(CoreHarness::settleUntil(
            [this] { return m_service.rpcCalls(QStringLiteral("getDialogsWithOutManager")).size() >= 3; }));
        CoreHarness::settle(500);
        QCOMPARE(m_core->state().messengersBadge(), 3);
    }

    // An account without a messenger manager id never asks the service for dialogues: the
    // list shows how to start, with this project's integration pages.
    void accountWithoutMessenger()
    {
        auto *users = m_env.context->repository<UserRepository>();
        Json stored = users->getUser()->toJson();
        stored["veskId"] = nullptr;
        runTask(users->setUser(User::fromJson(stored)));
        startCore();
        QVERIFY(
            CoreHarness::settleUntil([this] { return state().status == MessengerState::Status::noVeskId; }));
        QCOMPARE(QString::number(state().projectId), m_projectId);
        CoreHarness::settle(300);
        QCOMPARE(state().status, MessengerState::Status::noVeskId);
        for (const char *method : { "getOpenedDialogsByManager", "getDialogsWithOutManager" })
            QCOMPARE(int(m_service.rpcCalls(QString::fromLatin1(method)).size()), 0);
        QCOMPARE(messenger()->integrationLink(QStringLiteral("telegram")),
            Env::telegramIntegration() + m_projectId);
        QCOMPARE(
            messenger()->integrationLink(QStringLiteral("viber")), Env::viberIntegration() + m_projectId);
        QCOMPARE(messenger()->integrationLink(QStringLiteral("messenger")),
            Env::messengerIntegration() + m_projectId);
        QCOMPARE(messenger()->integrationLink(QStringLiteral("whatsapp")), QString());
    }

    // Each piece of channel news the main page forwards reaches the list as its own event:
    // the queue size and the dialogues it carries are what the list shows next.
    void forwardedNews_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("queue");
        QTest::addColumn<QStringList>("shown");
        const QStringList all { "d-1001", "d-1002", "d-1003", "d-1004" };
        QTest::newRow("new dialogue in the queue") << 0 << 7 << all;
        QTest::newRow("dialogue taken") << 1 << 8 << QStringList { "d-1002" };
        QTest::newRow("dialogue closed") << 2 << 6 << QStringList { "d-1001", "d-1004" };
        QTest::newRow("message") << 3 << 9 << QStringList { "d-1003" };
    }

    void forwardedNews()
    {
        QFETCH(int, kind);
        QFETCH(int, queue);
        QFETCH(QStringList, shown);
        startCore();
        QVERIFY(waitLoaded());
        QList<MessengerDialog> dialogs;
        for (const QString &id : shown) {
            MessengerDialog::Fields fields;
            fields.id = id;
            dialogs << MessengerDialog(fields);
        }
        CoreEventStream *stream = m_core->bloc()->coreEventStream();
        switch (kind) {
        case 0:
            stream->add(NewDialogNotificationWSSCoreEvent { queue });
            break;
        case 1:
            stream->add(DialogTakenNotificationWSSCoreEvent { queue, dialogs });
            break;
        case 2:
            stream->add(DialogClosedNotificationWSSCoreEvent { queue, dialogs });
            break;
        default:
            stream->add(ChatMessageWSSCoreEvent { queue, dialogs, MessengerWSSDialogChat() });
            break;
        }
        QVERIFY(CoreHarness::settleUntil([&] { return state().dialogsWithoutManager == queue; }));
        QVERIFY(CoreHarness::settleUntil([&] { return ids(state()) == shown; }));
    }

    // News that arrives while a load runs is loaded right after it, not dropped.
    void newsDuringLoadIsKept()
    {
        QVERIFY(m_service.setFault(
            QStringLiteral("getOpenedDialogsByManager"), Json { { "delayMs", 400 }, { "times", 1 } }));
        startCore();
        QVERIFY(messenger());
        QCOMPARE(state().status, MessengerState::Status::loading);
        MessengerDialog::Fields fields;
        fields.id = QStringLiteral("d-1003");
        fields.unreadCount = 4;
        const MessengerDialog only(fields);
        m_core->bloc()->coreEventStream()->add(
            ChatMessageWSSCoreEvent { 9, QList<MessengerDialog> { only }, MessengerWSSDialogChat() });
        QVERIFY(CoreHarness::settleUntil([this] { return state().isLoaded(); }));
        QVERIFY(CoreHarness::settleUntil([this] { return state().dialogsWithoutManager == 9; }));
        QCOMPARE(ids(state()), QStringList { "d-1003" });
        QCOMPARE(unreadOf(state(), QStringLiteral("d-1003")), 4);
    }

    // A link that comes before the list is opened once the list is there, exactly once, and
    // without asking the service for the client.
    void linkBeforeLoad()
    {
        QVERIFY(m_service.setFault(
            QStringLiteral("getOpenedDialogsByManager"), Json { { "delayMs", 300 }, { "times", 1 } }));
        startCore();
        QSignalSpy opened(messenger(), &MessengerBloc::openDialogFromDeepLink);
        QSignalSpy textDialog(messenger(), &MessengerBloc::showDeepLinkTextInputDialog);
        appDeepLinking.dispatch(
            QUrl(QStringLiteral("qvdialog://open?projectId=%1&dialogId=d-1003").arg(m_projectId)));
        QCOMPARE(opened.size(), 0);
        QVERIFY(waitLoaded());
        QVERIFY(CoreHarness::settleUntil([&] { return opened.size() >= 1; }));
        CoreHarness::settle(200);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().toString(), QStringLiteral("d-1003"));
        QCOMPARE(textDialog.size(), 0);
        QCOMPARE(m_service.rpcCalls(QStringLiteral("getExternalClientIdByDialogId")).size(), 0);
    }

    void linkAfterLoad()
    {
        startCore();
        QVERIFY(waitLoaded());
        QSignalSpy opened(messenger(), &MessengerBloc::openDialogFromDeepLink);
        QSignalSpy mismatch(messenger(), &MessengerBloc::deepLinkProjectMismatch);
        appDeepLinking.dispatch(QUrl(QStringLiteral("qvdialog://open?projectId=1&dialogId=d-1003")));
        QVERIFY(CoreHarness::settleUntil([&] { return mismatch.size() == 1; }));
        QCOMPARE(opened.size(), 0);
        messenger()->add(MessengerOpenDialogFromDeepLinkEvent { m_projectId, QStringLiteral("d-1002") });
        QVERIFY(CoreHarness::settleUntil([&] { return opened.size() == 1; }));
        QCOMPARE(opened.first().first().toString(), QStringLiteral("d-1002"));
        QCOMPARE(m_service.rpcCalls(QStringLiteral("getExternalClientIdByDialogId")).size(), 0);

        // A link from the desktop opens its chat once: the list's later full loads (after the
        // agent closed that chat, say) do not open it again.
        appDeepLinking.dispatch(
            QUrl(QStringLiteral("qvdialog://open?projectId=%1&dialogId=d-1003").arg(m_projectId)));
        QVERIFY(CoreHarness::settleUntil([&] { return opened.size() == 2; }));
        QCOMPARE(opened.last().first().toString(), QStringLiteral("d-1003"));
        for (int round = 0; round < 2; ++round) {
            // Past the list cache's second, so each load asks the service.
            CoreHarness::settle(1100);
            const auto loads = m_service.rpcCalls(QStringLiteral("getOpenedDialogsByManager")).size();
            messenger()->load();
            QVERIFY(CoreHarness::settleUntil([&] {
                return m_service.rpcCalls(QStringLiteral("getOpenedDialogsByManager")).size() > loads
                    && state().isLoaded() && !state().isDataLoading;
            }));
            CoreHarness::settle(300);
        }
        QCOMPARE(opened.size(), 2);
    }

    // A link to a dialogue not in the list: the service names the client, whose dialogue is
    // in the list (ext-d-1001): that one opens.
    void linkToClientWithDialogue()
    {
        startCore();
        QVERIFY(waitLoaded());
        QVERIFY(m_service.setFault(QStringLiteral("getExternalClientIdByDialogId"),
            Json { { "result", { { "externalClientId", "ext-d-1001" } } } }));
        QSignalSpy opened(messenger(), &MessengerBloc::openDialogFromDeepLink);
        messenger()->add(MessengerOpenDialogFromDeepLinkEvent { m_projectId, QStringLiteral("d-9999") });
        QVERIFY(CoreHarness::settleUntil([&] { return opened.size() == 1; }));
        QCOMPARE(opened.first().first().toString(), QStringLiteral("d-1001"));
        QVERIFY(!state().isDataLoading);
    }

    void initiateErrors_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("alert");
        QTest::addColumn<bool>("searches");
        QTest::newRow("validation") << -32602
                                    << "Please try again. If the error persists, contact our support service"
                                    << false;
        QTest::newRow("exists") << -1013
                                << "Failed to initiate dialog. The client already has an open dialog with a "
                                   "manager from your project"
                                << false;
        QTest::newRow("blocked") << 403 << "Bot was blocked" << false;
        QTest::newRow("not in the table") << -1000 << "" << true;
    }

    void initiateErrors()
    {
        QFETCH(int, code);
        QFETCH(QString, alert);
        QFETCH(bool, searches);
        startCore();
        QVERIFY(waitLoaded());
        QVERIFY(m_service.setFault(QStringLiteral("initiateNewDialogByManager"),
            Json { { "rpcError", { { "code", code }, { "message", "refused" } } } }));
        QSignalSpy notices(messenger(), &MessengerBloc::notification);
        const int before = int(m_service.rpcCalls(QStringLiteral("getOpenedDialogsByManager")).size());
        messenger()->createDialogFromDeepLinkWithText(
            QStringLiteral("d-1002"), QStringLiteral("ext-d-1002"), QStringLiteral("  Hello  "));
        CoreHarness::settle(400);
        const Json calls = m_service.rpcCalls(QStringLiteral("initiateNewDialogByManager"));
        QCOMPARE(int(calls.size()), 1);
        QCOMPARE(calls[0]["body"]["params"]["text"].get<std::string>(), std::string("Hello"));
        if (alert.isEmpty()) {
            QCOMPARE(notices.size(), 0);
        } else {
            QCOMPARE(notices.size(), 1);
            QCOMPARE(notices.first().first().toString(), alert);
        }
        const int after = int(m_service.rpcCalls(QStringLiteral("getOpenedDialogsByManager")).size());
        QCOMPARE(after > before, searches);
        QVERIFY(!state().isDataLoading);
    }

    void takeFromQueue()
    {
        startCore();
        QVERIFY(waitLoaded());
        QVERIFY(m_service.setFault(QStringLiteral("assignFreeDialogToManager"), Json { { "delayMs", 200 } }));
        messenger()->getFreeDialog();
        QVERIFY(state().isDataLoading);
        QVERIFY(CoreHarness::settleUntil(
            [this] { return m_service.rpcCalls(QStringLiteral("assignFreeDialogToManager")).size() == 1; }));
        // The list comes back with the dialogue-taken news.
        QCOMPARE(m_service.sendEvent(QStringLiteral("chat"), Json { { "event", "dialog_taken_vesk" } }), 1);
        QVERIFY(CoreHarness::settleUntil([this] { return !state().isDataLoading; }));
        QCOMPARE(state().status, MessengerState::Status::loaded);
    }

    void transfer_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("removed");
        QTest::newRow("to a colleague") << "vesk-5003"
                                        << "Dialogue transferred successfully" << true;
        QTest::newRow("refused") << "vesk-agent-7"
                                 << "Error while transferring dialogue" << false;
    }

    void transfer()
    {
        QFETCH(QString, target);
        QFETCH(QString, text);
        QFETCH(bool, removed);
        startCore();
        QVERIFY(waitLoaded());
        QSignalSpy notices(messenger(), &MessengerBloc::notification);
        messenger()->openDialogChat(QStringLiteral("d-1003"));
        QCOMPARE(m_core->bloc()->openedDialogId(), QStringLiteral("d-1003"));
        messenger()->transferDialog(QStringLiteral("d-1003"), target, QStringLiteral("Please help"));
        QVERIFY(CoreHarness::settleUntil([&] { return notices.size() == 1; }));
        QCOMPARE(notices.first().first().toString(), text);
        QCOMPARE(ids(state()).contains(QStringLiteral("d-1003")), !removed);
        QCOMPARE(m_core->bloc()->openedDialogId(), QString());
    }

    // A transfer, a close or a new dialogue whose connection was lost after it went out: it
    // went out once, the agent is told it is not known whether it arrived, and the list keeps
    // the dialogue until the service says otherwise (a new one is looked for, as one that
    // exists already).
    void aLostConnectionIsSaid_data()
    {
        QTest::addColumn<QString>("method");
        QTest::newRow("transfer") << QStringLiteral("transferDialog");
        QTest::newRow("close") << QStringLiteral("closeDialog");
        QTest::newRow("new dialogue from a link") << QStringLiteral("initiateNewDialogByManager");
    }

    void aLostConnectionIsSaid()
    {
        QFETCH(QString, method);
        startCore();
        QVERIFY(waitLoaded());
        QVERIFY(m_service.setFault(method, Json { { "drop", true } }));
        QSignalSpy notices(messenger(), &MessengerBloc::notification);
        if (method == u"transferDialog")
            messenger()->transferDialog(
                QStringLiteral("d-1003"), QStringLiteral("vesk-5003"), QStringLiteral("Please help"));
        else if (method == u"closeDialog")
            messenger()->closeDialog(QStringLiteral("d-1003"));
        else
            messenger()->createDialogFromDeepLinkWithText(
                QStringLiteral("d-1002"), QStringLiteral("ext-d-1002"), QStringLiteral("Hello"));
        QVERIFY(CoreHarness::settleUntil([&] { return notices.size() == 1; }));
        CoreHarness::settle(300);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(),
            QStringLiteral("The connection was lost: it is not known whether it arrived"));
        QCOMPARE(int(m_service.rpcCalls(method).size()), 1);
        if (method != u"initiateNewDialogByManager")
            QVERIFY(ids(state()).contains(QStringLiteral("d-1003")));
        QVERIFY(!state().isDataLoading);
    }

    void close()
    {
        startCore();
        QVERIFY(waitLoaded());
        messenger()->closeDialog(QStringLiteral("d-1002"));
        QVERIFY(
            CoreHarness::settleUntil([this] { return !ids(state()).contains(QStringLiteral("d-1002")); }));
        QCOMPARE(ids(state()).size(), 3);
    }

    // A message in the open dialogue: the fresh list shows it read.
    void messageInOpenDialogue()
    {
        startCore();
        QVERIFY(waitLoaded());
        messenger()->openDialogChat(QStringLiteral("d-1001"));
        QVERIFY(
            CoreHarness::settleUntil([this] { return unreadOf(state(), QStringLiteral("d-1001")) == 0; }));
        const QByteArray frame
            = R"({"event":"message_from_vesk","text":{"dialog_id":"d-1001","client":"Marta","lastMessage":[{"message_id":"m1","text":"Hi","system":false,"direction":1,"timestamp":{"date":"2026-12-15 10:00:00.000000","timezone_type":3,"timezone":"UTC"}}]}})";
        QCOMPARE(m_service.sendEvent(QStringLiteral("chat"), parseJson(frame)), 1);
        CoreHarness::settle(300);
        QVERIFY(state().isLoaded());
        QCOMPARE(unreadOf(state(), QStringLiteral("d-1001")), 0);
        QCOMPARE(ids(state()).size(), 4);
    }

    void autoClosedOpenDialogue()
    {
        startCore();
        QVERIFY(waitLoaded());
        QSignalSpy autoClosed(messenger(), &MessengerBloc::dialogAutoClosed);
        messenger()->openDialogChat(QStringLiteral("d-1003"));
        const QByteArray frame
            = R"({"event":"dialog_closed_vesk","text":{"dialog_id":"d-1003","isAutoClosedByTimeout":true}})";
        QCOMPARE(m_service.sendEvent(QStringLiteral("chat"), parseJson(frame)), 1);
        QVERIFY(CoreHarness::settleUntil([&] { return autoClosed.size() == 1; }));
        QCOMPARE(autoClosed.first().first().toString(),
            QStringLiteral("This dialog was automatically closed due to no response from the client"));
        QCOMPARE(m_core->bloc()->openedDialogId(), QString());
        // The service's list is the final word.
        QVERIFY(CoreHarness::settleUntil([this] { return ids(state()).size() == 4; }));
    }
};

QTEST_MAIN(TstMessengerBloc)
#include "tst_messenger_bloc.moc"
