// The SMS chat page on a real X server, opened through the application's route from the main
// page: the number's open SMS dialogue with its newest page and older messages when the list
// reaches its top, the sending-number strip, the input's characters and segments, sending
// into the dialogue, the actions menu, and the chooser of the sending number for a number
// without a dialogue.
#include "app/app_routes.h"
#include "support/main_page_window.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace qv;
using namespace qv::test;

class TstXvfbSmsChatView : public QObject
{
    Q_OBJECT

private:
    MainPageWindow m_app { QStringLiteral("sms-chat") };

    QStringList routes() const { return m_app.navigator()->names(); }
    bool shown(const char *name) const { return m_app.item(QString::fromLatin1(name)) != nullptr; }
    QQuickItem *item(const char *name) const { return m_app.item(QString::fromLatin1(name)); }
    int messageCount() const
    {
        QQuickItem *list = item("smsMessages");
        return list ? list->property("count").toInt() : -1;
    }

    void press(const char *name)
    {
        QVERIFY2(m_app.click(QString::fromLatin1(name)), name);
        QTest::qWait(60);
    }

    void type(const QString &text)
    {
        QQuickItem *input = item("smsInput");
        QVERIFY(input);
        input->setProperty("text", text);
        QTest::qWait(30);
    }

    void openChat(const QString &phone)
    {
        m_app.navigator()->popToFirst();
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core }));
        m_app.navigator()->push(
            QStringLiteral("SMSMessengerDialogChatView"), { { QStringLiteral("phone"), phone } });
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core, "SMSMessengerDialogChatView" }));
        QTRY_VERIFY(shown("smsMessengerDialogChatView"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_app.open(), qPrintable(m_app.errorText()));
        m_app.resize(420, 760);
    }

    void cleanupTestCase() { m_app.close(); }

    // The number's SMS dialogue: its newest page, the number in the title, older messages
    // when the list is scrolled to its top.
    void dialogueAndOlderMessages()
    {
        openChat(QStringLiteral("+380441230099"));
        QTRY_VERIFY(shown("smsChat"));
        QTRY_COMPARE(messageCount(), 25);
        QVERIFY(!shown("smsNoDialogue"));
        QVERIFY(item("smsChatPhone")->property("text").toString().contains(QStringLiteral("44")));
        QVERIFY(shown("closeDialogButton"));
        m_app.grab(QStringLiteral("dialogue"));
        QMetaObject::invokeMethod(item("smsMessages"), "positionViewAtEnd");
        QTRY_COMPARE(messageCount(), 40);
        m_app.grab(QStringLiteral("older-messages"));
    }

    void sendingNumberStrip()
    {
        QVERIFY(!shown("smsNumberStrip") || item("smsNumberStrip")->height() < 1);
        press("smsNumberButton");
        QTRY_VERIFY(shown("smsNumberStrip"));
        QTRY_VERIFY(item("smsNumberStrip")->height() >= 27);
        m_app.grab(QStringLiteral("sending-number"));
        press("smsNumberButton");
        QTRY_VERIFY(!shown("smsNumberStrip") || item("smsNumberStrip")->height() < 1);
    }

    // The label counts characters and segments; above six segments the send button is off.
    void inputCounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("count");
        QTest::addColumn<bool>("sendable");
        QTest::newRow("one character") << "a"
                                       << "1/1 SMS" << true;
        QTest::newRow("161 GSM characters") << QString(161, QLatin1Char('a')) << "161/2 SMS" << true;
        QTest::newRow("71 with a Cyrillic letter")
            << (QString(70, QLatin1Char('a')) + QChar(0x0416)) << "71/2 SMS" << true;
        QTest::newRow("seven segments") << QString(1000, QLatin1Char('a')) << "1000/7 SMS" << false;
    }

    void inputCounts()
    {
        QFETCH(QString, text);
        QFETCH(QString, count);
        QFETCH(bool, sendable);
        type(text);
        QTRY_COMPARE(item("smsCount")->property("text").toString(), count);
        QCOMPARE(item("smsSendButton")->isEnabled(), sendable);
        QCOMPARE(shown("smsLimitWarning"), !sendable);
        if (!sendable)
            m_app.grab(QStringLiteral("over-limit"));
        type(QString());
        QTRY_VERIFY(shown("smsHint"));
    }

    // A text sent into the open dialogue leaves the input empty; the chat comes back.
    void sendIntoDialogue()
    {
        type(QStringLiteral("Your order 48213 is ready for pick-up."));
        m_app.grab(QStringLiteral("typed"));
        press("smsSendButton");
        // The chat is hidden while the send is on its way.
        QTRY_VERIFY(shown("smsChat"));
        QTRY_VERIFY(shown("smsInput") && item("smsInput")->property("text").toString().isEmpty());
        QTRY_VERIFY(messageCount() >= 25);
    }

    void actionsMenu()
    {
        // The bar lays its actions out again once the reloaded chat is in.
        QTRY_VERIFY(shown("smsChatMenuButton")
            && m_app.point(QStringLiteral("smsChatMenuButton")).x() < m_app.window()->width());
        press("smsChatMenuButton");
        QTRY_VERIFY(shown("menuCall"));
        // Without a CRM integration: edit the mini-CRM client found for the number, or
        // create one (and add to an existing one) when none is found; with one, neither.
        QVERIFY(!(shown("menuCreateContact") && shown("menuEditContact")));
        QCOMPARE(shown("menuAddToExisting"), shown("menuCreateContact"));
        QVERIFY(item("menuTransfer")->isEnabled());
        QTest::qWait(300);
        m_app.grab(QStringLiteral("menu"));
        QTest::keyClick(m_app.window(), Qt::Key_Escape);
        QTRY_VERIFY(!shown("menuCall"));
    }

    // A number without a dialogue: the page says so, and a text opens the chooser of the
    // usable numbers (three: a scroll bar stays visible), whose choice starts the dialogue.
    void numberChooser()
    {
        openChat(QStringLiteral("+380500000000"));
        QTRY_VERIFY(shown("smsNoDialogue"));
        QVERIFY(!shown("closeDialogButton"));
        m_app.grab(QStringLiteral("no-dialogue"));
        type(QStringLiteral("Hello from the shop"));
        press("smsSendButton");
        QTRY_VERIFY(shown("smsNumberList"));
        QTRY_COMPARE(item("smsNumberList")->property("count").toInt(), 3);
        QTest::qWait(300);
        m_app.grab(QStringLiteral("number-chooser"));
        press("smsNumber_+380441110000");
        QTRY_VERIFY(!shown("smsNumberList"));
        QTRY_VERIFY(shown("smsChat"));
        QTRY_VERIFY(shown("smsInput") && item("smsInput")->property("text").toString().isEmpty());
    }

    void backLeavesThePage()
    {
        press("smsChatBack");
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core }));
    }
};

QTEST_MAIN(TstXvfbSmsChatView)
#include "tst_xvfb_sms_chat_view.moc"
