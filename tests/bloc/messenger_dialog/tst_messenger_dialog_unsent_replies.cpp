// Replies the service did not take outlive the program: a dialogue's chat, as its route makes
// it over the application's own repositories and an encrypted store in a folder of its own
// (no keyring: its key is in the file beside it), against the local service. After a restart
// over the same files the reply is still marked failed with its "Resend", which sends it once;
// sign-out drops it with the rest of the agent's data.

#include "bloc/messenger_dialog/messenger_dialog_chat_bloc.h"
#include "bloc/messenger_dialog/messenger_dialog_routes.h"
#include "bloc/provider/app_context.h"
#include "bloc/provider/route_scope.h"
#include "data_providers/store_data_providers/local_storages/encrypted_local_storage.h"
#include "data_providers/store_data_providers/unsent_replies_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "repositories/authentication_repository.h"
#include "repositories/repository_assembly.h"
#include "support/core_harness.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(qv::Json)

using namespace qv;
using namespace qv::test;

namespace {

const QString dialogId = QStringLiteral("d-1001");
const QString reply = QStringLiteral("Your parcel left the warehouse this morning.");

} // namespace

class TstMessengerDialogUnsentReplies : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::shared_ptr<EncryptedLocalStorage> m_storage;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<RouteScope> m_scope;

    /// The program's start over the folder's files: its store and its repositories.
    void startApp()
    {
        const QString folder = m_folder->path();
        m_storage = std::make_shared<EncryptedLocalStorage>(folder,
            std::make_shared<DesktopKeyProtector>(EncryptedLocalStorage::keyFilePath(folder),
                QStringLiteral("Quorvanta Telvano test"), std::chrono::milliseconds(3000)));
        runTask(m_storage->init());
        runTask(m_storage->settled());
        m_context = std::make_unique<AppContext>(m_storage, getRepositoryProviders(m_storage));
    }

    /// The program's end: the chat page closes, the repositories and the store go.
    void quitApp()
    {
        closeChat();
        if (m_context)
            QVERIFY(QTest::qWaitFor([this] { return m_context->liveScopes() == 0; }, 15000));
        m_context.reset();
        if (m_storage)
            runTask(m_storage->settled());
        m_storage.reset();
    }

    void openChat()
    {
        m_scope = std::make_unique<RouteScope>(m_context.get(), messengerDialogRoute().providers);
        m_scope->setArguments(
            { { QStringLiteral("dialogId"), dialogId }, { QStringLiteral("phone"), QString() },
                { QStringLiteral("integrationName"), QStringLiteral("telegram") } });
        QVERIFY(chat());
        QVERIFY(CoreHarness::settleUntil([this] { return chat()->state().isLoaded(); }));
    }

    void closeChat()
    {
        if (m_scope)
            runTask(m_scope->close());
        m_scope.reset();
    }

    MessengerDialogChatBloc *chat() const { return m_scope->get<MessengerDialogChatBloc>(); }

    /// The rows of `text` marked failed.
    int failedRows(const QString &text) const
    {
        const auto &rows = chat()->state().chatMessages;
        return int(std::count_if(rows.cbegin(), rows.cend(),
            [&text](const ChatMessage &m) { return m.text == text && m.isFailed(); }));
    }

    int sends() { return int(m_service.rpcCalls(QStringLiteral("sendMessage")).size()); }

    QByteArray preferences() const
    {
        QFile file(QDir(m_folder->path()).filePath(QStringLiteral("shared_preferences.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    /// Signs in, opens the chat and sends `text`, which the service does not take (`fault`).
    void sendFailing(const QString &text, const Json &fault)
    {
        openChat();
        QVERIFY(m_service.setFault(QStringLiteral("sendMessage"), fault));
        const int before = sends();
        chat()->sendText(text);
        QVERIFY(CoreHarness::settleUntil([&] { return failedRows(text) == 1; }));
        QCOMPARE(sends(), before + 1);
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
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        startApp();
        signInDemoAgent(*m_context->repository<AuthenticationRepository>());
    }

    void cleanup()
    {
        quitApp();
        m_folder.reset();
    }

    void replyNotSentOutlivesRestart_data()
    {
        QTest::addColumn<Json>("fault");
        QTest::newRow("refused with 503") << Json { { "httpStatus", 503 } };
        QTest::newRow("connection dropped") << Json { { "drop", true } };
        QTest::newRow("JSON-RPC error")
            << Json { { "rpcError", { { "code", -32000 }, { "message", "busy" } } } };
    }

    void replyNotSentOutlivesRestart()
    {
        QFETCH(Json, fault);
        sendFailing(reply, fault);
        // Kept with the agent's other data, sealed like it.
        QVERIFY(!preferences().contains(reply.toUtf8()));
        QVERIFY(!preferences().contains("unsent_replies"));
        quitApp();
        QVERIFY(m_service.reset());

        startApp();
        openChat();
        QVERIFY(CoreHarness::settleUntil([this] { return failedRows(reply) == 1; }));
        QCOMPARE(chat()->state().chatMessages.first().text, reply);
        QCOMPARE(sends(), 0);

        // "Resend" sends it once; the service's copy then stands for it.
        chat()->resend(chat()->state().chatMessages.first().messageId());
        QVERIFY(CoreHarness::settleUntil([this] { return sends() == 1; }));
        QCOMPARE(
            m_service.rpcCalls(QStringLiteral("sendMessage"))[0]["body"]["params"]["msg"].get<std::string>(),
            reply.toStdString());
        QVERIFY(CoreHarness::settleUntil([this] { return failedRows(reply) == 0; }));
        CoreHarness::settle(300);
        QCOMPARE(sends(), 1);

        // Delivered, it is no longer kept: the next start does not offer it again.
        quitApp();
        startApp();
        openChat();
        CoreHarness::settle(300);
        QCOMPARE(failedRows(reply), 0);
        QCOMPARE(sends(), 1);
    }

    // The same words twice ("One moment please"), the first taken, the second refused: the
    // refused one is told from the taken one by what identifies each (its token, which the
    // service keeps and echoes), not by its words. It stays "Not sent" with its "Resend" when
    // the dialogue is read again, and after a restart. A repeat whose connection was lost after
    // the service had taken it is forgotten once the dialogue's history shows it.
    void aRepeatedReplyIsKnownByItsToken_data()
    {
        QTest::addColumn<Json>("fault");
        QTest::addColumn<bool>("arrived");
        QTest::newRow("refused with 503") << Json { { "httpStatus", 503 }, { "times", 1 } } << false;
        QTest::newRow("JSON-RPC error")
            << Json { { "rpcError", { { "code", -32000 }, { "message", "busy" } } }, { "times", 1 } }
            << false;
        QTest::newRow("taken, its answer lost") << Json { { "dropAnswer", true }, { "times", 1 } } << true;
    }

    void aRepeatedReplyIsKnownByItsToken()
    {
        QFETCH(Json, fault);
        QFETCH(bool, arrived);
        const QString text = QStringLiteral("One moment please");
        const auto rows = [this, &text] {
            const auto &shown = chat()->state().chatMessages;
            return int(std::count_if(
                shown.cbegin(), shown.cend(), [&text](const ChatMessage &m) { return m.text == text; }));
        };
        const auto reads
            = [this] { return int(m_service.rpcCalls(QStringLiteral("getClientHistoryMessages")).size()); };
        openChat();
        chat()->sendText(text);
        QVERIFY(CoreHarness::settleUntil([this] { return sends() == 1; }));
        CoreHarness::settle(200);
        QVERIFY(m_service.setFault(QStringLiteral("sendMessage"), fault));
        const int readBefore = reads();
        chat()->sendText(text);
        QVERIFY(CoreHarness::settleUntil([&] { return sends() == 2 && reads() > readBefore; }));
        // Read again after the failure: what the dialogue holds decides.
        QVERIFY(
            CoreHarness::settleUntil([&] { return failedRows(text) == (arrived ? 0 : 1) && rows() == 2; }));
        CoreHarness::settle(300);
        QCOMPARE(failedRows(text), arrived ? 0 : 1);
        QCOMPARE(rows(), 2);
        if (arrived)
            return;

        // After a restart, over what the service keeps.
        quitApp();
        startApp();
        openChat();
        QVERIFY(CoreHarness::settleUntil([&] { return failedRows(text) == 1 && rows() == 2; }));
        CoreHarness::settle(300);
        QCOMPARE(failedRows(text), 1);
        QCOMPARE(rows(), 2);
        QCOMPARE(sends(), 2);
        // "Resend" sends it once, and the service's two copies show.
        chat()->resend(chat()->state().chatMessages.first().messageId());
        QVERIFY(CoreHarness::settleUntil([this] { return sends() == 3; }));
        QVERIFY(CoreHarness::settleUntil([&] { return failedRows(text) == 0; }));
        CoreHarness::settle(300);
        QCOMPARE(sends(), 3);
    }

    // A reply of the agent's is not offered to the next agent, nor to the same one after a
    // sign-out: it goes with the rest of their data.
    void signOutDropsKeptReplies()
    {
        sendFailing(reply, Json { { "httpStatus", 503 } });
        closeChat();
        QVERIFY(m_storage->get(UnsentRepliesDataProvider::key));
        runTask(m_context->repository<AuthenticationRepository>()->logout(LogoutInitiator::user));
        QVERIFY(CoreHarness::settleUntil([this] { return !m_storage->get(UserDataProvider::key); }));
        QVERIFY(!m_storage->get(UnsentRepliesDataProvider::key));
        quitApp();
        QVERIFY(m_service.reset());

        startApp();
        QVERIFY(!m_storage->get(UnsentRepliesDataProvider::key));
        signInDemoAgent(*m_context->repository<AuthenticationRepository>());
        openChat();
        CoreHarness::settle(300);
        QCOMPARE(failedRows(reply), 0);
    }
};

int main(int argc, char *argv[])
{
    // No Secret Service: the store's key lives in its file, and nothing of the desktop's
    // keyring is touched.
    QTemporaryDir nowhere;
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + nowhere.filePath(QStringLiteral("no-bus"))).toUtf8());
    QGuiApplication app(argc, argv);
    TstMessengerDialogUnsentReplies test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_messenger_dialog_unsent_replies.moc"
