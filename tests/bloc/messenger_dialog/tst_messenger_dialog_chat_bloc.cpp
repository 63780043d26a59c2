// One dialogue's chat as its route makes it, against the local service: the first load with
// the chat view's list, paging back, live messages from the event channel (in order, without
// duplicates, the page's own echo left out), sending, and pictures named by outside addresses.

#include "bloc/messenger_dialog/messenger_dialog_chat_bloc.h"
#include "bloc/messenger_dialog/messenger_dialog_routes.h"
#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_bloc.h"
#include "bootstrap/qev_app.h"
#include "bootstrap/qev_route_stack_model.h"
#include "repositories/events_repository.h"
#include "support/core_harness.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"
#include "ui/translation/json_translator.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

using namespace qv;
using namespace qv::test;

namespace {

QByteArray messageFrame(const char *dialogId, const char *messageId, const char *text, int direction,
    const QString &session = QString())
{
    return QByteArray(R"({"event":"message_from_vesk","text":{"dialog_id":")") + dialogId
        + R"(","client":"Marta","lastMessage":[{"message_id":")" + messageId + R"(","text":")" + text
        + R"(","system":false,"direction":)" + QByteArray::number(direction) + R"(,"dialog_session_id":")"
        + session.toUtf8()
        + R"(","timestamp":{"date":"2026-12-15 10:00:00.000000","timezone_type":3,"timezone":"UTC"}}]}})";
}

} // namespace

class TstMessengerDialogChatBloc : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    std::unique_ptr<RouteScope> m_scope;

    MessengerDialogChatBloc *chat() const { return m_scope->get<MessengerDialogChatBloc>(); }
    const MessengerDialogState &state() const { return chat()->state(); }

    static QVariantMap chatArguments(
        const QString &dialogId, const QString &integration = QStringLiteral("telegram"))
    {
        return { { QStringLiteral("dialogId"), dialogId }, { QStringLiteral("phone"), QString() },
            { QStringLiteral("integrationName"), integration } };
    }

    void open(const QString &dialogId, const QString &integration = QStringLiteral("telegram"))
    {
        m_scope = std::make_unique<RouteScope>(m_env.context.get(), messengerDialogRoute().providers);
        m_scope->setArguments(chatArguments(dialogId, integration));
        QVERIFY(chat());
        QCOMPARE(chat()->dialogId(), dialogId);
    }

    /// Loaded, with the chat view's list made from the dialogue's messages.
    bool shown() const
    {
        return state().isLoaded() && !state().chatMessages.isEmpty()
            && state().chatMessages.size() == state().dialog.messages().size();
    }

    QStringList shownTexts(int count) const
    {
        QStringList texts;
        for (const ChatMessage &m : state().chatMessages.mid(0, count))
            texts << m.text;
        return texts;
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
        signInDemoAgent(*m_env.appRepository());
    }

    void cleanup()
    {
        if (m_scope)
            runTask(m_scope->close());
        m_scope.reset();
        m_env.clear();
    }

    // Two chat pages pushed in a row, before either view is made, each make their controller
    // from their own route's arguments (not from the newest route of that name).
    void routesOfOneNameGetTheirOwnArguments()
    {
        RouteStackModel model(
            m_env.context.get(),
            [](const QString &name) -> std::optional<RouteSpec> {
                const auto routes = QevApp::getRoutes();
                const auto it = routes.find(name);
                return it == routes.end() ? std::nullopt : std::optional<RouteSpec>(it->second);
            },
            nullptr);
        AppNavigator &navigator = m_env.context->navigator();
        const int first = navigator.push(QStringLiteral("MessengerDialogView"), chatArguments("d-1001"));
        const int second = navigator.push(QStringLiteral("MessengerDialogView"), chatArguments("d-1002"));
        QCOMPARE(model.rowCount(), 2);
        auto *firstChat = model.scopeOf(first)->get<MessengerDialogChatBloc>();
        auto *secondChat = model.scopeOf(second)->get<MessengerDialogChatBloc>();
        QVERIFY(firstChat && secondChat && firstChat != secondChat);
        QCOMPARE(firstChat->dialogId(), QStringLiteral("d-1001"));
        QCOMPARE(secondChat->dialogId(), QStringLiteral("d-1002"));
        QVERIFY(CoreHarness::settleUntil([&] { return firstChat->state().isLoaded(); }));
        QVERIFY(CoreHarness::settleUntil([&] { return secondChat->state().isLoaded(); }));
        QCOMPARE(firstChat->state().dialog.dialogId(), QStringLiteral("d-1001"));
        QCOMPARE(secondChat->state().dialog.dialogId(), QStringLiteral("d-1002"));
        QPointer<MessengerDialogChatBloc> firstAlive(firstChat);
        QVERIFY(navigator.removeRoute(second));
        QVERIFY(navigator.removeRoute(first));
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(CoreHarness::settleUntil([&] { return !firstAlive; }));
    }

    void startAndPageBack()
    {
        open(QStringLiteral("d-1001"));
        QVERIFY(CoreHarness::settleUntil([this] { return shown(); }));
        QCOMPARE(state().chatMessages.first().messageId(), state().dialog.messages().first().id());
        QVERIFY(!state().isLastMessages());
        bool completed = false;
        const qsizetype first = state().chatMessages.size();
        chat()->add(MessengerDialogLoadMoreEvent {
            state().chatMessages.last().messageId(), [&] { completed = true; } });
        QVERIFY(CoreHarness::settleUntil([&] { return completed; }));
        QVERIFY(CoreHarness::settleUntil([&] { return shown() && state().chatMessages.size() > first; }));
        QVERIFY(state().dialog.messages().size() > first);
        // The times are the service's UTC times in local time.
        const QDateTime createdAt = state().chatMessages.first().createdAt;
        QCOMPARE(createdAt.offsetFromUtc(), createdAt.toLocalTime().offsetFromUtc());
    }

    // The CRM names the dialogue's client by the dialogue's number: the header keeps the
    // client the tile named.
    void theCrmNamesTheDialoguesOwnClient()
    {
        open(QStringLiteral("d-1001"));
        QVERIFY(CoreHarness::settleUntil([this] { return shown(); }));
        QVERIFY(CoreHarness::settleUntil(
            [this] { return !m_service.rpcCalls(QStringLiteral("getCallerDataFromCRM")).empty(); }));
        QVERIFY(CoreHarness::settleUntil([this] { return chat()->runningHandlers() == 0; }));
        QCOMPARE(state().dialog.phone(), QStringLiteral("+380441230007"));
        QCOMPARE(state().dialog.fio(), QStringLiteral("Marta Kovalenko"));
    }

    // The view's paging: one page at a time (a second ask while one is on its way is
    // dropped), back to the dialogue's first message, then nothing more is asked.
    void loadOlderToTheFirstMessage()
    {
        open(QStringLiteral("d-1001"));
        QVERIFY(CoreHarness::settleUntil([this] { return shown(); }));
        CoreHarness::settle(100);
        const qsizetype firstPage = state().chatMessages.size();
        const QString newest = state().chatMessages.first().messageId();
        const int reads = int(m_service.rpcCalls(QStringLiteral("getClientHistoryMessages")).size());
        chat()->loadOlder();
        QVERIFY(chat()->isLoadingOlder());
        chat()->loadOlder();
        QVERIFY(CoreHarness::settleUntil([this] { return !chat()->isLoadingOlder(); }));
        QVERIFY(CoreHarness::settleUntil([&] { return shown() && state().chatMessages.size() > firstPage; }));
        QCOMPARE(int(m_service.rpcCalls(QStringLiteral("getClientHistoryMessages")).size()), reads + 1);
        chat()->loadOlder();
        QVERIFY(CoreHarness::settleUntil([this] { return shown() && state().isLastMessages(); }));
        // 60 messages, three of them system messages (not shown), newest first.
        QCOMPARE(state().chatMessages.size(), 57);
        QCOMPARE(state().chatMessages.first().messageId(), newest);
        QCOMPARE(state().chatMessages.last().messageId(), QStringLiteral("100000"));
        QVERIFY(CoreHarness::settleUntil([this] { return !chat()->isLoadingOlder(); }));
        chat()->loadOlder();
        QVERIFY(!chat()->isLoadingOlder());
        CoreHarness::settle(100);
        QCOMPARE(int(m_service.rpcCalls(QStringLiteral("getClientHistoryMessages")).size()), reads + 2);
    }

    void loadMoreFailureCompletes()
    {
        open(QStringLiteral("d-1001"));
        QVERIFY(CoreHarness::settleUntil([this] { return state().isLoaded(); }));
        QVERIFY(
            m_service.setFault(QStringLiteral("getClientHistoryMessages"), Json { { "httpStatus", 500 } }));
        QSignalSpy alerts(chat(), &MessengerDialogChatBloc::snackBar);
        bool completed = false;
        chat()->add(MessengerDialogLoadMoreEvent { QStringLiteral("100035"), [&] { completed = true; } });
        QVERIFY(CoreHarness::settleUntil([&] { return completed; }));
        QCOMPARE(state().status, MessengerDialogState::Status::error);
        QCOMPARE(alerts.size(), 1);
    }

    // Live messages: in arrival order, each once; the page's own text, which the service
    // echoes with its token, is not added again; another page's text is.
    void liveMessages()
    {
        open(QStringLiteral("d-1001"));
        QVERIFY(CoreHarness::settleUntil([this] { return shown(); }));
        auto *events = m_env.context->repository<EventsRepository>();
        runTask(events->connect());
        QVERIFY(m_service.waitForChannels(QStringLiteral("chat"), 1));
        chat()->sendText(QStringLiteral("Mine"));
        QVERIFY(CoreHarness::settleUntil(
            [this] { return m_service.rpcCalls(QStringLiteral("sendMessage")).size() == 1; }));
        CoreHarness::settle(300);
        // The frames may be in before the last send returns.
        const qsizetype before = state().chatMessages.size();
        QCOMPARE(
            m_service.sendEvent(QStringLiteral("chat"), parseJson(messageFrame("d-1001", "n1", "First", 1))),
            1);
        QCOMPARE(
            m_service.sendEvent(QStringLiteral("chat"), parseJson(messageFrame("d-1001", "n2", "Second", 1))),
            1);
        QCOMPARE(
            m_service.sendEvent(QStringLiteral("chat"), parseJson(messageFrame("d-1001", "n2", "Second", 1))),
            1);
        QCOMPARE(m_service.sendEvent(QStringLiteral("chat"),
                     parseJson(messageFrame("d-1001", "n3", "Mine", 0, QStringLiteral("another-page")))),
            1);
        QCOMPARE(m_service.sendEvent(
                     QStringLiteral("chat"), parseJson(messageFrame("d-1002", "x1", "Elsewhere", 1))),
            1);
        QVERIFY(CoreHarness::settleUntil([&] { return state().chatMessages.size() >= before + 3; }));
        CoreHarness::settle(300);
        QCOMPARE(state().chatMessages.size(), before + 3);
        QCOMPARE(shownTexts(4), (QStringList { "Mine", "Second", "First", "Mine" }));
        events->dispose();
    }

    void sendText()
    {
        open(QStringLiteral("d-1001"));
        QVERIFY(CoreHarness::settleUntil([this] { return shown(); }));
        chat()->sendText(QStringLiteral("   "));
        chat()->sendText(QStringLiteral("  Hello there  "));
        QVERIFY(CoreHarness::settleUntil(
            [this] { return m_service.rpcCalls(QStringLiteral("sendMessage")).size() == 1; }));
        const Json sent = m_service.rpcCalls(QStringLiteral("sendMessage"));
        QCOMPARE(sent[0]["body"]["params"]["msg"].get<std::string>(), std::string("Hello there"));
        // With its own token: the page copy's id, which the copy carries too.
        const QString token
            = QString::fromStdString(sent[0]["body"]["params"]["dialogSessionId"].get<std::string>());
        QCOMPARE(token, state().dialog.messages().first().id());
        QCOMPARE(state().dialog.messages().first().dialogSessionId(), token);
        QVERIFY(!QUuid::fromString(token).isNull());
        QCOMPARE(state().chatMessages.first().text, QStringLiteral("Hello there"));
        QCOMPARE(state().dialog.messages().first().text(), QStringLiteral("  Hello there  "));
    }

    // A send that fails (the connection lost) is reported and the dialogue read again; the
    // text stays in the chat, marked failed, and can be sent again.
    void sendRefused()
    {
        open(QStringLiteral("d-1001"));
        QVERIFY(CoreHarness::settleUntil([this] { return shown(); }));
        QVERIFY(m_service.setFault(QStringLiteral("sendMessage"), Json { { "httpStatus", 503 } }));
        QSignalSpy alerts(chat(), &MessengerDialogChatBloc::snackBar);
        const int reads = int(m_service.rpcCalls(QStringLiteral("getClientHistoryMessages")).size());
        chat()->sendText(QStringLiteral("Are you there?"));
        QVERIFY(CoreHarness::settleUntil([&] { return alerts.size() == 1; }));
        QCOMPARE(alerts.first().first().toString(), QStringLiteral("Failed to send message"));
        QVERIFY(CoreHarness::settleUntil([&] {
            return int(m_service.rpcCalls(QStringLiteral("getClientHistoryMessages")).size()) > reads;
        }));
        // Read again, the dialogue still shows the text on top, marked failed, once.
        QVERIFY(CoreHarness::settleUntil(
            [this] { return !state().chatMessages.isEmpty() && state().chatMessages.first().isFailed(); }));
        QCOMPARE(state().chatMessages.first().text, QStringLiteral("Are you there?"));
        QCOMPARE(std::count_if(state().chatMessages.cbegin(), state().chatMessages.cend(),
                     [](const ChatMessage &m) { return m.text == u"Are you there?"; }),
            1);
    }

    // A text or a phone-number request whose connection was lost after it went out: it went
    // out once, and the agent is told it is not known whether it arrived (the text stays,
    // marked failed, for the agent to send again or not).
    void aLostConnectionIsSaid_data()
    {
        QTest::addColumn<QString>("method");
        QTest::newRow("text") << QStringLiteral("sendMessage");
        QTest::newRow("phone-number request") << QStringLiteral("requestPhoneNumber");
    }

    void aLostConnectionIsSaid()
    {
        QFETCH(QString, method);
        open(QStringLiteral("d-1001"));
        QVERIFY(CoreHarness::settleUntil([this] { return shown(); }));
        QVERIFY(m_service.setFault(method, Json { { "drop", true } }));
        QSignalSpy alerts(chat(), &MessengerDialogChatBloc::snackBar);
        if (method == u"sendMessage")
            chat()->sendText(QStringLiteral("Are you there?"));
        else
            chat()->requestPhoneNumber(QStringLiteral("Your number, please"));
        QVERIFY(CoreHarness::settleUntil([&] { return alerts.size() == 1; }));
        CoreHarness::settle(300);
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(alerts.first().first().toString(),
            QStringLiteral("The connection was lost: it is not known whether it arrived"));
        QCOMPARE(int(m_service.rpcCalls(method).size()), 1);
        if (method == u"sendMessage") {
            QVERIFY(CoreHarness::settleUntil([this] {
                return !state().chatMessages.isEmpty() && state().chatMessages.first().isFailed();
            }));
        }
    }

    // In template mode a text goes to the service without being shown first (the service
    // words it); one the service does not take is reported and shown marked failed, like any
    // other text of the agent's, and "Resend" sends it again. A later text is not lost either.
    void templateTextRefusedStaysToResend()
    {
        open(QStringLiteral("d-1001"));
        QVERIFY(CoreHarness::settleUntil([this] { return shown(); }));
        chat()->useTemplates(true);
        QVERIFY(CoreHarness::settleUntil([this] { return state().isUsingTemplates && shown(); }));
        CoreHarness::settle(100);
        QVERIFY(m_service.setFault(
            QStringLiteral("sendMessage"), Json { { "httpStatus", 503 }, { "times", 2 } }));
        QSignalSpy alerts(chat(), &MessengerDialogChatBloc::snackBar);
        const QString text = QStringLiteral("Thank you for your message, an agent will answer shortly.");
        chat()->sendText(text);
        QVERIFY(CoreHarness::settleUntil([&] { return alerts.size() == 1; }));
        QCOMPARE(alerts.first().first().toString(), QStringLiteral("Failed to send message"));
        QVERIFY(CoreHarness::settleUntil([&] {
            return !state().chatMessages.isEmpty() && state().chatMessages.first().isFailed()
                && state().chatMessages.first().text == text;
        }));
        chat()->sendText(QStringLiteral("Anything else?"));
        QVERIFY(CoreHarness::settleUntil([&] {
            return alerts.size() == 2 && state().chatMessages.size() > 1
                && state().chatMessages.first().text == u"Anything else?"
                && state().chatMessages.first().isFailed();
        }));
        QVERIFY(state().isUsingTemplates);
        const auto failedWith = [this](const QString &wanted) {
            return std::count_if(state().chatMessages.cbegin(), state().chatMessages.cend(),
                [&](const ChatMessage &m) { return m.text == wanted && m.isFailed(); });
        };
        QCOMPARE(failedWith(text), 1);
        // Sent again, the service takes it: the failed row goes, the text follows from the service.
        const QString failedId = state().chatMessages.at(1).messageId();
        chat()->resend(failedId);
        QVERIFY(CoreHarness::settleUntil(
            [this] { return m_service.rpcCalls(QStringLiteral("sendMessage")).size() == 3; }));
        QCOMPARE(
            m_service.rpcCalls(QStringLiteral("sendMessage"))[2]["body"]["params"]["msg"].get<std::string>(),
            text.toStdString());
        CoreHarness::settle(300);
        QCOMPARE(failedWith(text), 0);
        QCOMPARE(failedWith(QStringLiteral("Anything else?")), 1);
        QCOMPARE(alerts.size(), 2);
    }

    // Files added to the selection are checked by name and size as the attachment rules say
    // (formats of the broad table on every channel, the channel's limit for the kind, ten
    // files at most), each refusal with its own alert in the agent's words.
    void filesAddedAreChecked_data()
    {
        QTest::addColumn<QString>("integration");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("kept");
        QTest::addColumn<QStringList>("alerts");
        const qint64 mb = qint64(1024) * 1024;
        QTest::newRow("archive on a Messenger dialogue")
            << "facebookMessenger" << QStringList { "notes.zip" } << 2 * mb << 1 << QStringList {};
        QTest::newRow("picture over the channel's limit")
            << "telegram" << QStringList { "photo.jpg" } << 60 * mb << 0
            << QStringList { QStringLiteral("File photo.jpg is too large. Maximum size: ")
                   + MessengerIntegrationsRules::getReadableSizeLimit(
                       MessengerIntegrations::telegram, MediaType::image) };
        QTest::newRow("unknown format") << "telegram" << QStringList { "tool.xyz" } << mb << 0
                                        << QStringList { "Unsupported file format" };
        QStringList eleven;
        for (int i = 0; i < 11; ++i)
            eleven << QStringLiteral("page%1.txt").arg(i);
        QTest::newRow("eleven files")
            << "telegram" << eleven << mb << 10 << QStringList { "You can attach up to 10 files" };
    }

    void filesAddedAreChecked()
    {
        QFETCH(QString, integration);
        QFETCH(QStringList, names);
        QFETCH(qint64, size);
        QFETCH(int, kept);
        QFETCH(QStringList, alerts);
        JsonTranslator english;
        QVERIFY(english.loadLanguage(QStringLiteral("en")));
        QCoreApplication::installTranslator(&english);
        auto uninstall = qScopeGuard([&] { QCoreApplication::removeTranslator(&english); });
        open(QStringLiteral("d-1001"), integration);
        QVERIFY(CoreHarness::settleUntil([this] { return state().isLoaded(); }));
        QSignalSpy shown(chat(), &MessengerDialogChatBloc::snackBar);
        QSignalSpy popups(chat(), &MessengerDialogChatBloc::showMediaPopup);
        QList<PickedFile> files;
        for (const QString &name : names)
            files << PickedFile(QStringLiteral("/tmp/") + name, name, size);
        chat()->add(MessengerDialogFilesAddedEvent { files, AttachmentsType::files });
        QVERIFY(CoreHarness::settleUntil(
            [&] { return state().files.size() == kept && shown.size() == alerts.size(); }));
        QStringList texts;
        for (const auto &arguments : shown)
            texts << arguments.first().toString();
        QCOMPARE(texts, alerts);
        QCOMPARE(popups.size(), kept > 0 ? 1 : 0);
        QCOMPARE(state().isFileSizeExceeded, size > qint64(50) * 1024 * 1024);
    }

    // A batch carries its own source: a drop after a gallery pick has none.
    void filesAddedTakeTheirBatchSource()
    {
        open(QStringLiteral("d-1001"));
        QVERIFY(CoreHarness::settleUntil([this] { return state().isLoaded(); }));
        const PickedFile picture(QStringLiteral("/tmp/a.png"), QStringLiteral("a.png"), 1000);
        const PickedFile dropped(QStringLiteral("/tmp/b.png"), QStringLiteral("b.png"), 1000);
        chat()->add(MessengerDialogFilesAddedEvent { { picture }, AttachmentsType::gallery });
        QVERIFY(CoreHarness::settleUntil([this] { return state().files.size() == 1; }));
        QCOMPARE(state().attachmentsType, std::optional(AttachmentsType::gallery));
        chat()->add(MessengerDialogFilesAddedEvent { { dropped }, std::nullopt });
        QVERIFY(CoreHarness::settleUntil([this] { return state().files.size() == 2; }));
        QCOMPARE(state().attachmentsType, std::nullopt);
    }

    // A picture named by an outside address is not fetched; one on the media storage is.
    void gifLinks()
    {
        ChatListService service(ChatUser { QStringLiteral("d-1"), QStringLiteral("Client"), {}, {} },
            QStringLiteral("d-1"), ChatUser { QStringLiteral("vesk-agent-7"), {}, {}, {} }, nullptr, nullptr,
            QUrl(QStringLiteral("https://media.example.org")));
        auto gif = [](const QString &text) {
            MessengerDialogChatMessage::Fields f;
            f.id = QStringLiteral("g");
            f.text = text;
            f.timestamp = MessengerDialogChatMessageTimestamp(
                QStringLiteral("2026-12-15 10:00:00"), 3, QStringLiteral("UTC"));
            return MessengerDialogChatMessage(f);
        };
        const ChatMessage outside
            = service.convert(gif(QStringLiteral("https://tracker.example.com/CAT.GIF")));
        QCOMPARE(outside.text, QString());
        QCOMPARE(outside.mediaList().size(), 1);
        QVERIFY(!outside.mediaList().first().url);
        QCOMPARE(outside.mediaList().first().remoteUrl,
            std::optional<QString>(QStringLiteral("https://tracker.example.com/CAT.GIF")));
        const ChatMessage own = service.convert(gif(QStringLiteral("https://media.example.org/a/cat.gif")));
        QCOMPARE(own.mediaList().first().url,
            std::optional<QString>(QStringLiteral("https://media.example.org/a/cat.gif")));
        QCOMPARE(own.mediaList().first().fileName, QStringLiteral("GIF"));
    }
};

QTEST_MAIN(TstMessengerDialogChatBloc)
#include "tst_messenger_dialog_chat_bloc.moc"
