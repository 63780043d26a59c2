// The local service's messenger keeps what it is told as the hosted one does, read through the
// app's own messenger repository: a customer's message (the control route scripts/run prints
// a command for) and the agent's reply stay in the dialogue's history and show as its last
// message with its unread count; the agent's reply comes back on the messenger channel with
// the page's dialogSessionId; taking a dialogue moves it from the queue to the agent's list and
// the messenger channel tells of it; a closed dialogue leaves the list; a file uploaded to a
// dialogue's upload address is the agent's message there; a reset brings back the seeded
// dialogues.

#include "bloc/provider/app_context.h"
#include "models/messenger/messenger_wss_events.h"
#include "repositories/messenger_api_repository.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

using namespace qv;
using namespace qv::test;

namespace {

std::optional<MessengerDialog> listed(const QList<MessengerDialog> &dialogs, const QString &id)
{
    for (const MessengerDialog &dialog : dialogs) {
        if (dialog.id() == id)
            return dialog;
    }
    return std::nullopt;
}

} // namespace

class TstLocalServiceMessenger : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    std::unique_ptr<QWebSocket> m_channel;
    std::unique_ptr<QSignalSpy> m_frames;

    MessengerAPIRepository *repository() const { return m_env.context->repository<MessengerAPIRepository>(); }

    QList<MessengerDialog> dialogs() const { return runTask(repository()->getOpenedDialogsByManager()); }

    /// The frames of the messenger channel named `event`, in order.
    QList<Json> frames(const char *event) const
    {
        QList<Json> found;
        for (const QList<QVariant> &frame : *m_frames) {
            const Json json = Json::parse(frame.first().toString().toStdString());
            if (json.value("event", std::string()) == event)
                found << json;
        }
        return found;
    }

    bool waitForFrames(const char *event, int count) const
    {
        return QTest::qWaitFor([&] { return frames(event).size() >= count; }, 10000);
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
        m_channel = std::make_unique<QWebSocket>();
        m_frames = std::make_unique<QSignalSpy>(m_channel.get(), &QWebSocket::textMessageReceived);
        m_channel->open(QUrl(QStringLiteral("wss://127.0.0.1:%1/ws/chatvesk-agent-7").arg(m_service.port())));
        QVERIFY(m_service.waitForChannels(QStringLiteral("chat"), 1, 10000));
    }

    void cleanup()
    {
        m_channel->close();
        QVERIFY(m_service.waitForChannels(QStringLiteral("chat"), 0, 10000));
        m_frames.reset();
        m_channel.reset();
        m_env.clear();
    }

    // A customer writes: the news carries the message and the dialogue's unread count, the
    // list shows it as the newest dialogue's last message, and the history keeps it.
    void customerMessageIsKept()
    {
        const QString text = QStringLiteral("Is my order on its way? Привіт 👋");
        const Json answer = m_service.control("POST", QStringLiteral("/control/customer-message"),
            Json { { "text", text.toStdString() }, { "dialogId", "d-1003" } });
        QCOMPARE(answer.value("sent", 0), 1);
        QVERIFY(waitForFrames("message_from_vesk", 1));
        const MessengerWSSDialogChat news
            = MessengerWSSDialogChat::fromJson(frames("message_from_vesk")[0]["text"]);
        QCOMPARE(news.dialogId(), QStringLiteral("d-1003"));
        QCOMPARE(news.client(), QStringLiteral("Olena Melnyk"));
        QCOMPARE(news.unreadCount(), 1);
        QCOMPARE(news.lastMessages().last().text(), text);

        const QList<MessengerDialog> list = dialogs();
        QCOMPARE(list.first().id(), QStringLiteral("d-1003"));
        QCOMPARE(list.first().lastMessage(), text);
        QCOMPARE(list.first().unreadCount(), 1);
        QVERIFY(list.first().lastMessageTime());
        QVERIFY(qAbs(list.first().lastMessageTime()->secsTo(QDateTime::currentDateTime())) < 60);

        const MessengerDialogChat chat = runTask(repository()->getMessages(QStringLiteral("d-1003")));
        QCOMPARE(chat.messages().first().text(), text);
        QCOMPARE(chat.messages().first().id(), news.lastMessages().last().id());
        // Reading the newest messages reads the dialogue.
        QCOMPARE(listed(dialogs(), QStringLiteral("d-1003"))->unreadCount(), 0);
    }

    // The agent's reply is kept with the page's session id and echoed on the channel; the
    // history pages back past it as before.
    void replyIsKeptAndEchoed()
    {
        const QString reply = QStringLiteral("Yes, it left today 🚚✅");
        QVERIFY(
            runTask(repository()->sendMessage(QStringLiteral("d-1001"), reply, QStringLiteral("page-1"))));
        QVERIFY(waitForFrames("message_from_vesk", 1));
        const MessengerWSSDialogChat echo
            = MessengerWSSDialogChat::fromJson(frames("message_from_vesk")[0]["text"]);
        QCOMPARE(echo.dialogId(), QStringLiteral("d-1001"));
        QCOMPARE(echo.lastMessages().last().text(), reply);
        QCOMPARE(echo.lastMessages().last().direction(), MessengerDialogChatMessageDirection::fromManager);
        QCOMPARE(echo.lastMessages().last().dialogSessionId(), QStringLiteral("page-1"));

        const MessengerDialogChat chat = runTask(repository()->getMessages(QStringLiteral("d-1001")));
        // A page of 25, less the service's system notes in it.
        QVERIFY(chat.messages().size() > 20 && chat.messages().size() <= 25);
        QCOMPARE(chat.messages().first().text(), reply);
        QCOMPARE(chat.messages().first().dialogSessionId(), QStringLiteral("page-1"));
        const MessengerDialogChat older
            = runTask(repository()->getMessages(QStringLiteral("d-1001"), chat.messages().last().id()));
        QVERIFY(!older.messages().isEmpty());
        QVERIFY(older.messages().first().id() != chat.messages().last().id());

        const std::optional<MessengerDialog> dialog = listed(dialogs(), QStringLiteral("d-1001"));
        QCOMPARE(dialog->lastMessage(), reply);
        QCOMPARE(dialog->direction(), MessengerDialogChatMessageDirection::fromManager);
        QCOMPARE(dialog->unreadCount(), 0);
    }

    // A file the agent sends goes to the upload address the messenger hands out: the dialogue
    // keeps it as the agent's message, told on the channel, with the media id of the address
    // (the app matches its own copy by it), and the list shows it as the last message.
    void anUploadedFileIsTheAgentsMessage()
    {
        const QString address = runTask(repository()->getMediaUploadUrl(QStringLiteral("d-1001")));
        const QString mediaId = QUrl(address).path().section(u'/', -1);
        QVERIFY(!mediaId.isEmpty());
        QNetworkAccessManager network;
        auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/pdf"));
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
            QStringLiteral("form-data; name=\"file\"; filename=\"order 55.pdf\""));
        part.setBody(QByteArray("%PDF-1.4 ").repeated(100));
        form->append(part);
        QNetworkRequest request { QUrl(address) };
        request.setTransferTimeout(30000);
        QNetworkReply *reply = network.post(request, form);
        form->setParent(reply);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(reply->isFinished() || finished.wait(35000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        reply->deleteLater();

        QVERIFY(waitForFrames("message_from_vesk", 1));
        const MessengerWSSDialogChat news
            = MessengerWSSDialogChat::fromJson(frames("message_from_vesk")[0]["text"]);
        QCOMPARE(news.dialogId(), QStringLiteral("d-1001"));
        QCOMPARE(news.lastMessages().last().direction(), MessengerDialogChatMessageDirection::fromManager);
        QVERIFY(news.lastMessages().last().media());
        QCOMPARE(news.lastMessages().last().media()->size(), 1);
        QCOMPARE(news.lastMessages().last().media()->first().id(), mediaId);

        const MessengerDialogChat chat = runTask(repository()->getMessages(QStringLiteral("d-1001")));
        const MessengerDialogChatMessage &newest = chat.messages().first();
        QCOMPARE(newest.direction(), MessengerDialogChatMessageDirection::fromManager);
        QVERIFY(newest.media());
        QCOMPARE(newest.media()->size(), 1);
        QCOMPARE(newest.media()->first().id(), mediaId);
        QCOMPARE(newest.media()->first().size(), qint64(900));
        QVERIFY(newest.media()->first().fileName().contains(QStringLiteral("order")));
        const std::optional<MessengerDialog> dialog = listed(dialogs(), QStringLiteral("d-1001"));
        QCOMPARE(dialog->direction(), MessengerDialogChatMessageDirection::fromManager);
        QVERIFY(dialog->lastMessageMediaType());
    }

    // "Take a dialog": the queue's first dialogue joins the agent's list, the queue shrinks
    // and the channel tells of it; an empty queue answers with an error.
    void takingTellsOfTheTakenDialogue()
    {
        QCOMPARE(runTask(repository()->getDialogsWithoutManager()), 3);
        QCOMPARE(runTask(repository()->assignFreeDialogToManager()), QStringLiteral("d-1005"));
        QVERIFY(waitForFrames("dialog_taken_vesk", 1));
        QCOMPARE(runTask(repository()->getDialogsWithoutManager()), 2);
        const QList<MessengerDialog> list = dialogs();
        QCOMPARE(list.size(), 5);
        QCOMPARE(list.first().id(), QStringLiteral("d-1005"));
        QCOMPARE(list.first().fio(), QStringLiteral("Taras Shevchuk"));
        QVERIFY(list.first().unreadCount() > 0);
        QCOMPARE(runTask(repository()->assignFreeDialogToManager()), QStringLiteral("d-1006"));
        QCOMPARE(runTask(repository()->assignFreeDialogToManager()), QStringLiteral("d-1007"));
        QVERIFY(waitForFrames("dialog_taken_vesk", 3));
        QVERIFY_THROWS_EXCEPTION(std::exception, runTask(repository()->assignFreeDialogToManager()));
        QCOMPARE(runTask(repository()->getDialogsWithoutManager()), 0);
    }

    // A closed dialogue leaves the list (a later message in another dialogue does not bring
    // it back); a reset brings back the seeds.
    void closedDialogueLeavesTheList()
    {
        QVERIFY(runTask(repository()->closeDialog(QStringLiteral("d-1002"))));
        m_service.control("POST", QStringLiteral("/control/customer-message"), Json { { "text", "Hello?" } });
        QVERIFY(!listed(dialogs(), QStringLiteral("d-1002")));
        QCOMPARE(dialogs().size(), 3);
        QVERIFY(m_service.reset());
        QCOMPARE(dialogs().size(), 4);
        QCOMPARE(listed(dialogs(), QStringLiteral("d-1001"))->lastMessage(), QStringLiteral("Thank you!"));
    }

    void customerMessageForNoDialogue()
    {
        const Json answer = m_service.control("POST", QStringLiteral("/control/customer-message"),
            Json { { "text", "Hi" }, { "dialogId", "d-9999" } });
        QVERIFY(answer.contains("error"));
    }
};

QTEST_MAIN(TstLocalServiceMessenger)
#include "tst_local_service_messenger.moc"
