// The messenger of the running application on a real X server against the local service, as an
// agent meets it: a customer's message reaches the dialogue list (text, time, unread count,
// order) whichever tab is in front and is in the chat when it opens and opens again; the
// agent's reply and emoji are there too, at once, when the chat is opened again; "Take a dialog"
// shows the taken dialogue, and gives up with a clear message when its news does not come; a
// reply the service does not take outlives its page (the agent is told elsewhere, the chat
// opened again offers "Resend"), and a connection lost mid-send sends it once; a hostile
// long message shows its start with "Show more", the whole text one tap away.

#include "app/app_routes.h"
#include "bloc/core/core_bloc.h"
#include "bloc/messenger/messenger_bloc.h"
#include "bloc/messenger_dialog/messenger_dialog_chat_bloc.h"
#include "support/main_page_window.h"
#include "support/quick_items.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

using namespace qv;
using namespace qv::test;

namespace {

/// The first shown item named `name` below `from` (none without `from`).
QQuickItem *findShown(QQuickItem *from, const QString &name)
{
    return from ? findItem(from, name, true) : nullptr;
}

/// A customer's message as the messenger channel brings it (what a test sends itself).
Json messageFrame(const QString &dialogId, const QString &messageId, const QString &text)
{
    return Json { { "event", "message_from_vesk" },
        { "text",
            { { "dialog_id", dialogId.toStdString() }, { "client", "Marta Kovalenko" },
                { "lastMessage",
                    Json::array({ { { "message_id", messageId.toStdString() }, { "text", text.toStdString() },
                        { "system", false }, { "direction", 1 }, { "dialog_session_id", "" },
                        { "timestamp",
                            { { "date",
                                  QDateTime::currentDateTimeUtc()
                                      .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz000"))
                                      .toStdString() },
                                { "timezone_type", 3 }, { "timezone", "UTC" } } } } }) } } } };
}

} // namespace

class TstXvfbMessengerLive : public QObject
{
    Q_OBJECT

private:
    MainPageWindow m_app { QStringLiteral("messenger-live") };

    MessengerBloc *messenger() const
    {
        // The main page stays under pushed pages, hidden.
        QQuickItem *page = findItem(m_app.window()->contentItem(), QStringLiteral("corePage"), false);
        return page ? qobject_cast<MessengerBloc *>(page->property("messengerBloc").value<QObject *>())
                    : nullptr;
    }

    /// The chat page in front (a page that is leaving may still be drawn under it).
    QQuickItem *chatPage() const
    {
        const QList<QQuickItem *> pages
            = findShownItems(m_app.window()->contentItem(), QStringLiteral("messengerDialogView"));
        return pages.isEmpty() ? nullptr : pages.last();
    }

    /// The controller of the chat page in front.
    MessengerDialogChatBloc *chat() const
    {
        QQuickItem *page = chatPage();
        return page ? qobject_cast<MessengerDialogChatBloc *>(
                   page->property("messengerDialogChatBloc").value<QObject *>())
                    : nullptr;
    }

    /// The named item in the chat page in front.
    QQuickItem *inChat(const QString &name) const { return findShown(chatPage(), name); }

    bool clickInChat(const QString &name) const
    {
        m_app.settle();
        QQuickItem *item = inChat(name);
        if (!item)
            return false;
        // The pointer goes there first, as the agent's would: a tooltip it leaves behind (the
        // send button's, over the failed row's "Resend") fades out.
        const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseMove(m_app.window(), at);
        QTest::qWait(500);
        QTest::mouseClick(m_app.window(), Qt::LeftButton, {}, at);
        return true;
    }

    QQuickItem *tile(const QString &id) const { return m_app.item(QStringLiteral("messengerTile_") + id); }

    QString tileText(const QString &id, const char *part) const
    {
        QQuickItem *found = findShown(tile(id), QString::fromLatin1(part));
        return found ? found->property("text").toString() : QString();
    }

    /// The number in the row's unread pill ("" without one).
    QString unreadText(const QString &id) const
    {
        QQuickItem *pill = findShown(tile(id), QStringLiteral("dialogUnread"));
        const QList<QQuickItem *> inside = pill ? pill->childItems() : QList<QQuickItem *>();
        return inside.isEmpty() ? QString() : inside.first()->property("text").toString();
    }

    /// The rows of the list, top first.
    QStringList shownIds() const
    {
        QQuickItem *list = m_app.item(QStringLiteral("messengerDialogList"));
        QQuickItem *content = list ? list->property("contentItem").value<QQuickItem *>() : nullptr;
        QList<QPair<qreal, QString>> rows;
        for (QQuickItem *row : content ? content->childItems() : QList<QQuickItem *>()) {
            if (row->objectName().startsWith(QStringLiteral("messengerTile_")) && row->isVisible())
                rows << qMakePair(row->y(), row->objectName().mid(14));
        }
        std::sort(rows.begin(), rows.end());
        QStringList ids;
        for (const auto &row : rows)
            ids << row.second;
        return ids;
    }

    /// The texts the open chat shows, newest first; failed ones marked with a leading "!".
    QStringList chatTexts() const
    {
        QStringList texts;
        if (MessengerDialogChatBloc *bloc = chat()) {
            for (const ChatMessage &message : bloc->state().chatMessages)
                texts << (message.isFailed() ? QStringLiteral("!") : QString()) + message.text;
        }
        return texts;
    }

    void customerWrites(const QString &dialogId, const QString &text)
    {
        const Json answer = m_app.service().control("POST", QStringLiteral("/control/customer-message"),
            Json { { "text", text.toStdString() }, { "dialogId", dialogId.toStdString() } });
        QCOMPARE(answer.value("sent", 0), 1);
    }

    int sendCalls() { return int(m_app.service().rpcCalls(QStringLiteral("sendMessage")).size()); }

    /// The dialogue's chat opened from its row and loaded.
    bool openChat(const QString &dialogId)
    {
        return m_app.click(QStringLiteral("messengerTile_") + dialogId)
            && QTest::qWaitFor(
                [this] { return m_app.navigator()->currentName() == u"MessengerDialogView" && chat(); }, 5000)
            && QTest::qWaitFor([this] { return chat()->state().isLoaded(); }, 20000);
    }

    bool leaveChat()
    {
        return m_app.backToMainPage()
            && QTest::qWaitFor([this] { return m_app.core()->openedDialogId().isEmpty(); }, 5000);
    }

    /// Types `text` into the chat's input and presses send.
    bool send(const QString &text)
    {
        QQuickItem *input = inChat(QStringLiteral("messageInput"));
        if (!input)
            return false;
        input->setProperty("text", text);
        if (!clickInChat(QStringLiteral("sendButton")))
            return false;
        // The pointer leaves the button, as the agent's does, and its tooltip with it.
        QTest::mouseMove(m_app.window(), QPoint(m_app.window()->width() / 2, m_app.window()->height() / 3));
        return true;
    }

    /// The messengers tab in front with the list loaded.
    bool showList()
    {
        if (!m_app.click(QStringLiteral("navItem0")))
            return false;
        return QTest::qWaitFor(
            [this] {
                if (messenger()->state().isLoaded() && !messenger()->state().isDataLoading
                    && !shownIds().isEmpty())
                    return true;
                messenger()->load();
                QTest::qWait(150);
                return false;
            },
            10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_app.open(), qPrintable(m_app.errorText()));
        m_app.lineUp();
        QTRY_VERIFY_WITH_TIMEOUT(messenger(), 10000);
    }

    void cleanupTestCase() { m_app.close(); }

    void init()
    {
        QVERIFY(m_app.service().reset());
        QVERIFY(leaveChat());
        QVERIFY(showList());
        // What the last test left in the list is read again from the service.
        const QStringList demo { "d-1001", "d-1002", "d-1003", "d-1004" };
        const bool listed = QTest::qWaitFor(
            [&] {
                if (shownIds() == demo)
                    return true;
                messenger()->load();
                QTest::qWait(200);
                return false;
            },
            10000);
        QVERIFY2(listed, qPrintable(shownIds().join(u' ')));
    }

    // A customer writes while the dial pad or the list is in front: the list shows the message
    // as the dialogue's last, with its time and unread count, the dialogue first; the chat
    // shows it when it opens, and again when it opens a second time.
    void pushedMessageReachesListAndChat_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::newRow("dial pad in front") << "navItem2";
        QTest::newRow("list in front") << "navItem0";
    }

    void pushedMessageReachesListAndChat()
    {
        QFETCH(QString, tab);
        QVERIFY(m_app.click(tab));
        const QString text = QStringLiteral("Is my order on its way? (%1)")
                                 .arg(QString::fromLatin1(QTest::currentDataTag()));
        // The message's minute lies between these two readings of the clock.
        const QString writtenFrom = QTime::currentTime().toString(QStringLiteral("HH:mm"));
        customerWrites(QStringLiteral("d-1003"), text);
        // The news is heard on whichever tab is in front.
        QTest::qWait(1000);
        QVERIFY(showList());
        QTRY_COMPARE_WITH_TIMEOUT(tileText(QStringLiteral("d-1003"), "dialogLastMessage"), text, 10000);
        QCOMPARE(unreadText(QStringLiteral("d-1003")), QStringLiteral("1"));
        const QString shownTime = tileText(QStringLiteral("d-1003"), "dialogTime");
        const QString writtenBy = QTime::currentTime().toString(QStringLiteral("HH:mm"));
        QVERIFY2(shownTime == writtenFrom || shownTime == writtenBy,
            qPrintable(QStringLiteral("%1, not %2 or %3").arg(shownTime, writtenFrom, writtenBy)));
        QCOMPARE(shownIds().first(), QStringLiteral("d-1003"));
        m_app.grab(QStringLiteral("list-after-message"));

        QVERIFY(openChat(QStringLiteral("d-1003")));
        QTRY_VERIFY_WITH_TIMEOUT(chatTexts().contains(text), 10000);
        QVERIFY(leaveChat());
        QCOMPARE(unreadText(QStringLiteral("d-1003")), QString());
        QVERIFY(openChat(QStringLiteral("d-1003")));
        QTRY_VERIFY_WITH_TIMEOUT(chatTexts().contains(text), 10000);
        QCOMPARE(chatTexts().count(text), 1);
    }

    // A customer's message that arrives while its chat is open is read: back in the list its
    // row has no unread count and the messengers' badge does not count it, also once the list
    // and the badge are read again from the service; a message that comes after the chat is
    // left is counted.
    void messageSeenInOpenChatIsRead()
    {
        const QString dialogId = QStringLiteral("d-1002");
        const int badgeBefore = m_app.core()->state().messengersBadge();
        QVERIFY(openChat(dialogId));
        const QString seen = QStringLiteral("Are you still there?");
        customerWrites(dialogId, seen);
        QTRY_VERIFY_WITH_TIMEOUT(chatTexts().contains(seen), 10000);
        QTest::qWait(500);
        QVERIFY(leaveChat());
        QTRY_COMPARE_WITH_TIMEOUT(tileText(dialogId, "dialogLastMessage"), seen, 10000);
        // The list's cache lasts a second: read again, the service's answer is shown.
        QTest::qWait(1500);
        messenger()->load();
        QTest::qWait(1500);
        QCOMPARE(unreadText(dialogId), QString());
        QCOMPARE(m_app.core()->state().messengersBadge(), badgeBefore);
        m_app.grab(QStringLiteral("read-while-open"));

        // News about another dialogue makes the main page count the badge from the service.
        customerWrites(QStringLiteral("d-1004"), QStringLiteral("Hello?"));
        QTRY_COMPARE_WITH_TIMEOUT(unreadText(QStringLiteral("d-1004")), QStringLiteral("1"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_app.core()->state().messengersBadge(), badgeBefore + 1, 10000);
        QCOMPARE(unreadText(dialogId), QString());

        const QString unseen = QStringLiteral("I will wait for your answer");
        customerWrites(dialogId, unseen);
        QTRY_COMPARE_WITH_TIMEOUT(tileText(dialogId, "dialogLastMessage"), unseen, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(unreadText(dialogId), QStringLiteral("1"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(m_app.core()->state().messengersBadge(), badgeBefore + 2, 10000);
    }

    // Opening the emoji panel makes the conversation shorter: the newest message stays in view
    // (and again when the panel closes); scrolled up to older ones, the agent stays there.
    void emojiPanelKeepsNewestInView()
    {
        QVERIFY(openChat(QStringLiteral("d-1001")));
        const QString newest = QStringLiteral("The newest message, in view 👀");
        customerWrites(QStringLiteral("d-1001"), newest);
        QTRY_VERIFY_WITH_TIMEOUT(chatTexts().contains(newest), 10000);
        QQuickItem *list = inChat(QStringLiteral("messageList"));
        QVERIFY(list);
        const auto distance = [list] {
            return list->property("originY").toDouble() + list->property("contentHeight").toDouble()
                - list->height() - list->property("contentY").toDouble();
        };
        QTRY_VERIFY_WITH_TIMEOUT(distance() < 2, 5000);
        // More than a screen of messages: the list can scroll.
        QVERIFY2(list->property("contentHeight").toDouble() > list->height() + 200,
            qPrintable(QString::number(list->property("contentHeight").toDouble())));
        const double tall = list->height();
        QVERIFY(clickInChat(QStringLiteral("emojiButton")));
        QTRY_VERIFY_WITH_TIMEOUT(inChat(QStringLiteral("emojiPanel")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(list->height() < tall - 100, 5000);
        m_app.settle();
        QVERIFY2(distance() < 2, qPrintable(QString::number(distance())));
        m_app.grab(QStringLiteral("emoji-panel-newest"));
        QVERIFY(clickInChat(QStringLiteral("emojiButton")));
        QTRY_VERIFY_WITH_TIMEOUT(list->height() > tall - 100, 5000);
        m_app.settle();
        QVERIFY2(distance() < 2, qPrintable(QString::number(distance())));

        // Up among older messages, the panel leaves the agent there.
        list->setProperty("contentY", list->property("contentY").toDouble() - 400);
        m_app.settle();
        const double away = distance();
        QVERIFY(away > 300);
        QVERIFY(clickInChat(QStringLiteral("emojiButton")));
        QTRY_VERIFY_WITH_TIMEOUT(list->height() < tall - 100, 5000);
        m_app.settle();
        QVERIFY2(distance() > 300, qPrintable(QString::number(distance())));
        QVERIFY(clickInChat(QStringLiteral("emojiButton")));
    }

    // A message seen live and the agent's own reply with emoji are there when the chat opens
    // again, at once (before the service's fresh copy, which is slow here), and once each.
    void replyAndLiveMessageAreThereAgain()
    {
        QVERIFY(openChat(QStringLiteral("d-1001")));
        const QString reply = QStringLiteral("Thanks, it is on its way 👍😊");
        QVERIFY(send(reply));
        QTRY_COMPARE_WITH_TIMEOUT(sendCalls(), 1, 10000);
        QCOMPARE(
            QString::fromStdString(m_app.service()
                                       .rpcCalls(QStringLiteral("sendMessage"))[0]["body"]["params"]["msg"]
                                       .get<std::string>()),
            reply);
        const QString live = QStringLiteral("Great 🎉 thank you");
        customerWrites(QStringLiteral("d-1001"), live);
        QTRY_VERIFY_WITH_TIMEOUT(chatTexts().contains(live), 10000);
        // The echo of the page's own reply has come and gone by now.
        QTest::qWait(500);
        QCOMPARE(chatTexts().mid(0, 2), (QStringList { live, reply }));
        QVERIFY(leaveChat());

        QVERIFY(m_app.service().setFault(
            QStringLiteral("getClientHistoryMessages"), Json { { "delayMs", 3000 } }));
        QVERIFY(openChat(QStringLiteral("d-1001")));
        QCOMPARE(chatTexts().mid(0, 2), (QStringList { live, reply }));
        m_app.grab(QStringLiteral("chat-again"));
        // The service's copy, when it comes, says the same.
        QTest::qWait(3500);
        QCOMPARE(chatTexts().mid(0, 2), (QStringList { live, reply }));
        QCOMPARE(chatTexts().count(reply), 1);
        QCOMPARE(chatTexts().count(live), 1);
    }

    // The agent's last word in the dialogue shows once when the chat opens again: the copy the
    // chat kept and the service's copy are one message.
    void replyShowsOnceWhenOpenedAgain()
    {
        QVERIFY(openChat(QStringLiteral("d-1003")));
        const QString reply = QStringLiteral("Sure! It is 4711 👍");
        QVERIFY(send(reply));
        QTRY_COMPARE_WITH_TIMEOUT(sendCalls(), 1, 10000);
        QTest::qWait(500);
        QVERIFY(leaveChat());
        QVERIFY(openChat(QStringLiteral("d-1003")));
        QTRY_VERIFY_WITH_TIMEOUT(chatTexts().contains(reply), 5000);
        // The service's copy has come by now.
        QTest::qWait(1500);
        QCOMPARE(chatTexts().count(reply), 1);
        QCOMPARE(chatTexts().first(), reply);
    }

    // "Take a dialog": the service's news of the taken dialogue shows it in the list, the
    // queue shorter, the button usable again.
    void takeDialogShowsTheTakenDialogue()
    {
        QVERIFY(m_app.click(QStringLiteral("messengerTakeDialog")));
        QTRY_VERIFY_WITH_TIMEOUT(tile(QStringLiteral("d-1005")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!messenger()->state().isDataLoading, 5000);
        QCOMPARE(shownIds().first(), QStringLiteral("d-1005"));
        QCOMPARE(m_app.item(QStringLiteral("messengerNewRequests"))->property("text").toString(),
            QStringLiteral("New requests: 2"));
        QVERIFY(m_app.item(QStringLiteral("messengerTakeDialog"))->isEnabled());
        m_app.grab(QStringLiteral("taken"));
    }

    // Without the news (the service answered but said nothing more, or did not answer at all)
    // the take gives up after its bound: the wait ends, the agent is told, the button is usable.
    void takeDialogGivesUp_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("answered without news") << QByteArray(R"({"result": {"dialogId": "d-1005"}})")
                                               << "The dialogue was taken, but the list did not hear of it "
                                                  "in time. The list has been read again.";
        QTest::newRow("no answer")
            << QByteArray(R"({"result": {"dialogId": "d-1005"}, "delayMs": 20000})")
            << "The service did not answer in time. Please try to take a dialogue again.";
    }

    void takeDialogGivesUp()
    {
        QFETCH(QByteArray, fault);
        QFETCH(QString, message);
        QVERIFY(m_app.service().setFault(
            QStringLiteral("assignFreeDialogToManager"), Json::parse(fault.toStdString())));
        QVERIFY(m_app.click(QStringLiteral("messengerTakeDialog")));
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("messengerProgress")), 3000);
        QVERIFY(!m_app.item(QStringLiteral("messengerTakeDialog"))->isEnabled());
        // The take waits 10 s for its news.
        QTRY_VERIFY_WITH_TIMEOUT(!m_app.item(QStringLiteral("messengerProgress")), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(m_app.snackText(), message, 3000);
        QVERIFY(m_app.item(QStringLiteral("messengerTakeDialog"))->isEnabled());
        m_app.grab(QStringLiteral("take-gave-up"));
    }

    // The service does not take a reply after the agent has left its chat: the agent is told
    // on the page in front, and the chat opened again shows it "Not sent" with "Resend", which
    // sends it; it is then in the dialogue once.
    void unsentReplyOutlivesItsPage_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<bool>("templates");
        QTest::newRow("refused after 3 s")
            << QByteArray(R"({"httpStatus": 503, "delayMs": 3000, "times": 1})") << false;
        QTest::newRow("not sent after 2 s")
            << QByteArray(R"({"result": false, "delayMs": 2000, "times": 1})") << false;
        QTest::newRow("template mode, refused after 3 s")
            << QByteArray(R"({"httpStatus": 503, "delayMs": 3000, "times": 1})") << true;
    }

    void unsentReplyOutlivesItsPage()
    {
        QFETCH(QByteArray, fault);
        QFETCH(bool, templates);
        QVERIFY(m_app.service().setFault(QStringLiteral("sendMessage"), Json::parse(fault.toStdString())));
        QVERIFY(openChat(QStringLiteral("d-1001")));
        if (templates) {
            chat()->useTemplates(true);
            QTRY_VERIFY_WITH_TIMEOUT(chat()->state().isUsingTemplates && chat()->state().isLoaded(), 5000);
        }
        const QString text = QStringLiteral("Your parcel number is 4711 📦 (%1)")
                                 .arg(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(send(text));
        QTest::qWait(300);
        QVERIFY(leaveChat());
        QTRY_VERIFY_WITH_TIMEOUT(
            m_app.snackText().startsWith(QStringLiteral("Your reply to Marta Kovalenko was not sent")), 8000);
        m_app.grab(QStringLiteral("reply-not-sent"));

        QVERIFY(openChat(QStringLiteral("d-1001")));
        QTRY_VERIFY_WITH_TIMEOUT(chatTexts().contains(QStringLiteral("!") + text), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(inChat(QStringLiteral("resendLink")), 5000);
        m_app.grab(QStringLiteral("not-sent-row"));
        QVERIFY(clickInChat(QStringLiteral("resendLink")));
        QTRY_COMPARE_WITH_TIMEOUT(sendCalls(), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!chatTexts().contains(QStringLiteral("!") + text), 5000);
        if (!templates)
            QTRY_VERIFY_WITH_TIMEOUT(chatTexts().contains(text), 5000);
        QVERIFY(leaveChat());
        QVERIFY(openChat(QStringLiteral("d-1001")));
        QTRY_COMPARE_WITH_TIMEOUT(chatTexts().count(text), 1, 10000);
        QCOMPARE(chatTexts().count(QStringLiteral("!") + text), 0);
    }

    // The connection is lost after the service got the text: one press is one request (the
    // network layer does not send it again on its own); the text waits with "Resend".
    void lostConnectionSendsOnce()
    {
        QVERIFY(m_app.service().setFault(
            QStringLiteral("sendMessage"), Json { { "drop", true }, { "times", 1 } }));
        QVERIFY(openChat(QStringLiteral("d-1001")));
        const QString text = QStringLiteral("Only once, please");
        QVERIFY(send(text));
        QTRY_VERIFY_WITH_TIMEOUT(chatTexts().contains(QStringLiteral("!") + text), 10000);
        QTest::qWait(1500);
        QCOMPARE(sendCalls(), 1);
        m_app.grab(QStringLiteral("lost-connection"));
        QVERIFY(clickInChat(QStringLiteral("resendLink")));
        QTRY_COMPARE_WITH_TIMEOUT(sendCalls(), 2, 10000);
        QVERIFY(leaveChat());
        QVERIFY(openChat(QStringLiteral("d-1001")));
        QTRY_COMPARE_WITH_TIMEOUT(chatTexts().count(text), 1, 10000);
    }

    // A hostile long message shows as its start with "Show more" (its links kept); the whole
    // text opens one tap away and is copied whole.
    void longMessageShowsItsStart_data()
    {
        QTest::addColumn<QString>("dialogId");
        QTest::addColumn<QString>("text");
        QTest::newRow("one word of 100 KB") << "d-1001" << QString(100000, QLatin1Char('x'));
        QTest::newRow("50,000 line breaks") << "d-1003" << QStringLiteral("a\n").repeated(50000);
        QTest::newRow("17,000 links") << "d-1002" << QStringLiteral("a.com ").repeated(17000);
    }

    void longMessageShowsItsStart()
    {
        QFETCH(QString, dialogId);
        QFETCH(QString, text);
        QVERIFY(openChat(dialogId));
        const QString id = QStringLiteral("hostile-") + QString::fromLatin1(QTest::currentDataTag());
        QCOMPARE(m_app.service().sendEvent(QStringLiteral("chat"), messageFrame(dialogId, id, text)), 1);
        QTRY_VERIFY_WITH_TIMEOUT(inChat(QStringLiteral("showMore")), 10000);
        QQuickItem *bubble = inChat(QStringLiteral("showMore"))->parentItem();
        QQuickItem *body = findShown(bubble, QStringLiteral("bubbleText"));
        QVERIFY(body);
        const QString shown = body->property("text").toString();
        // A few thousand characters at most (the styled form's tags aside).
        QString plain = shown;
        plain.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        QVERIFY2(plain.size() < 3000, qPrintable(QString::number(plain.size())));
        if (text.startsWith(QStringLiteral("a.com")))
            QVERIFY(shown.contains(QStringLiteral("<a href=\"http://a.com\">")));
        m_app.grab(QStringLiteral("long-message-") + QString::fromLatin1(QTest::currentDataTag()).left(6));

        QVERIFY(clickInChat(QStringLiteral("showMore")));
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("wholeMessageParts")), 5000);
        QQuickItem *parts = m_app.item(QStringLiteral("wholeMessageParts"));
        QTRY_VERIFY_WITH_TIMEOUT(parts->property("count").toInt() > 1, 5000);
        QVERIFY(m_app.click(QStringLiteral("copyWholeMessage")));
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), text, 5000);
        m_app.grab(QStringLiteral("whole-message-") + QString::fromLatin1(QTest::currentDataTag()).left(6));
        QVERIFY(m_app.click(QStringLiteral("closeWholeMessage")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_app.item(QStringLiteral("wholeMessageParts")), 5000);
    }
};

QTEST_MAIN(TstXvfbMessengerLive)
#include "tst_xvfb_messenger_live.moc"
