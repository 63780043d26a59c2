// The SMS chat page on a real X server, opened through the application's route from the main
// page: the number's open SMS dialogue with its newest page and older messages when the list
// reaches its top, the sending-number strip, the input's characters and segments, sending
// into the dialogue, the actions menu, and the chooser of the sending number for a number
// without a dialogue; the menu's "Add to existing" (the contact book's client picker, the chat
// read again when it closes) and "Transfer dialog" (the contact book's transfer sheet, the
// page closing with the transfer for the dialogue list).
#include "app/app_routes.h"
#include "bloc/provider/app_context.h"
#include "bloc/sms_messenger_dialog_chat/sms_messenger_dialog_chat_bloc.h"
#include "bloc/voip/voip_bloc.h"
#include "models/messenger/messenger_pop_action.h"
#include "repositories/user_repository.h"
#include "support/main_page_window.h"

#include <QColor>
#include <QPointer>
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
        QQuickItem *list = item("messageList");
        return list ? list->property("count").toInt() : -1;
    }

    void press(const char *name)
    {
        QVERIFY2(m_app.click(QString::fromLatin1(name)), name);
        QTest::qWait(60);
    }

    void type(const QString &text)
    {
        QQuickItem *input = item("messageInput");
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

    SMSMessengerDialogChatBloc *chatBloc() const
    {
        QQuickItem *page = item("smsMessengerDialogChatView");
        return page ? qobject_cast<SMSMessengerDialogChatBloc *>(
                   page->property("smsMessengerDialogChatBloc").value<QObject *>())
                    : nullptr;
    }

    /// The text of the snack bar shown now ("" when none).
    QString snackText() const { return m_app.snackText(); }

    int callsCount() const { return m_app.voip()->state().callsCount(); }

    /// The transfer button of the colleague with that messenger id in the transfer sheet.
    QQuickItem *transferButton(const QString &veskId) const
    {
        QQuickItem *sheet = item("contactBookTransferDialogSheet");
        return sheet ? buttonUnder(sheet, veskId) : nullptr;
    }

    static QQuickItem *buttonUnder(QQuickItem *from, const QString &veskId)
    {
        if (!from->isVisible())
            return nullptr;
        if (from->objectName() == QStringLiteral("tileTransferDialogButton")
            && from->property("veskId").toString() == veskId)
            return from;
        for (QQuickItem *child : from->childItems()) {
            if (QQuickItem *found = buttonUnder(child, veskId))
                return found;
        }
        return nullptr;
    }

    /// Opens the actions menu of the loaded chat and picks the named entry.
    void chooseFromMenu(const char *entry)
    {
        QTRY_VERIFY(shown("smsChatMenuButton")
            && m_app.point(QStringLiteral("smsChatMenuButton")).x() < m_app.window()->width());
        m_app.settle();
        press("smsChatMenuButton");
        QTRY_VERIFY(shown(entry));
        QTest::qWait(300); // the menu's opening transition
        press(entry);
    }

    /// The chat of the number with an open SMS dialogue, for a number the mini-CRM has no card for.
    void openDialogueWithoutCard()
    {
        const Json noCards { { "@context", "/contexts/Contact" }, { "@id", "/contacts" },
            { "@type", "hydra:Collection" }, { "hydra:member", Json::array() }, { "hydra:totalItems", 0 } };
        QVERIFY(m_app.service().setFault(QStringLiteral("GET /minicrm/contacts"),
            Json { { "httpStatus", 200 }, { "rawBody", noCards.dump() },
                { "contentType", "application/ld+json; charset=utf-8" } }));
        openChat(QStringLiteral("+380441230099"));
        QTRY_VERIFY(shown("smsChat"));
        QTRY_COMPARE(messageCount(), 25);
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
        QVERIFY(!shown("chatEmpty"));
        // The one chat view of both chats, in SMS mode (no emoji panel, no attachments), ready
        // for the agent to type.
        QVERIFY(QString::fromLatin1(item("smsChat")->metaObject()->className()).startsWith(u"ChatView"));
        QVERIFY(!shown("emojiButton"));
        QVERIFY(!shown("attachButton"));
        QTRY_VERIFY(item("messageInput")->hasActiveFocus());
        QVERIFY(item("smsChatPhone")->property("text").toString().contains(QStringLiteral("44")));
        QVERIFY(shown("closeDialogButton"));
        m_app.grab(QStringLiteral("dialogue"));
        QMetaObject::invokeMethod(item("messageList"), "positionViewAtEnd");
        QTRY_COMPARE(messageCount(), 40);
        m_app.grab(QStringLiteral("older-messages"));
        // Far from the newest message the way back to it shows, and takes the list there.
        QTRY_VERIFY(shown("scrollToNewest"));
        press("scrollToNewest");
        QQuickItem *list = item("messageList");
        const auto distance = [list] {
            return list->property("originY").toReal() + list->property("contentHeight").toReal()
                - list->height() - list->property("contentY").toReal();
        };
        QVERIFY(distance() > 20); // on its way
        QTRY_VERIFY(!shown("scrollToNewest"));
        QTest::qWait(400);
        const qreal fromNewest = distance();
        QVERIFY2(fromNewest < 20, qPrintable(QString::number(fromNewest)));
    }

    // A tap on the conversation beside the bubbles takes the keyboard focus from the input.
    void tapOnConversationTakesTheFocus()
    {
        QQuickItem *input = item("messageInput");
        QVERIFY(input);
        input->forceActiveFocus();
        QTRY_VERIFY(input->hasActiveFocus());
        QQuickItem *list = item("messageList");
        QTest::mouseClick(
            m_app.window(), Qt::LeftButton, {}, list->mapToScene(QPointF(4, list->height() / 2)).toPoint());
        QTRY_VERIFY(!input->hasActiveFocus());
    }

    // The chat at a narrow, the default and a wide window, with a text typed: every control of
    // the bar and the input stays inside the window.
    void chatAtThreeWidths()
    {
        type(QStringLiteral("Your sofa is on its way: the courier will call you 30 minutes before."));
        for (const int width : { 320, 400, 800 }) {
            m_app.resize(width, 760);
            m_app.grab(QStringLiteral("chat_%1").arg(width));
            for (const char *name : { "smsChatMenuButton", "closeDialogButton", "sendButton" }) {
                QQuickItem *control = item(name);
                QVERIFY2(control, name);
                const QRectF box = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
                QVERIFY2(box.left() >= 0 && box.right() <= width, name);
            }
        }
        type(QString());
        m_app.resize(420, 760);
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
        QTest::newRow("70 with a Cyrillic letter")
            << (QString(69, QLatin1Char('a')) + QChar(0x0416)) << "70/1 SMS" << true;
        QTest::newRow("71 with a Cyrillic letter")
            << (QString(70, QLatin1Char('a')) + QChar(0x0416)) << "71/2 SMS" << true;
        QTest::newRow("six segments") << QString(918, QLatin1Char('a')) << "918/6 SMS" << true;
        QTest::newRow("seven segments") << QString(1000, QLatin1Char('a')) << "1000/7 SMS" << false;
    }

    void inputCounts()
    {
        QFETCH(QString, text);
        QFETCH(QString, count);
        QFETCH(bool, sendable);
        type(text);
        QTRY_COMPARE(item("smsCount")->property("text").toString(), count);
        QCOMPARE(item("sendButton")->isEnabled(), sendable);
        QCOMPARE(
            item("sendGlyph")->property("color").value<QColor>(), QColor(sendable ? 0xFF4BAE50 : 0xFF979797));
        QCOMPARE(shown("smsLimitWarning"), !sendable);
        if (!sendable)
            m_app.grab(QStringLiteral("over-limit"));
        type(QString());
        QTRY_VERIFY(shown("smsHint"));
    }

    // Above six segments Enter of either key sends nothing and breaks no line; Shift+Enter
    // breaks the line.
    void enterKeysOverTheLimit_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("breaksLine");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << false;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false;
        QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true;
    }

    void enterKeysOverTheLimit()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, breaksLine);
        const QString text(1000, QLatin1Char('a'));
        type(text);
        QQuickItem *input = item("messageInput");
        input->forceActiveFocus();
        QTRY_VERIFY(input->hasActiveFocus());
        input->setProperty("cursorPosition", text.size());
        QTest::keyClick(m_app.window(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTest::qWait(50);
        QCOMPARE(input->property("text").toString(), breaksLine ? text + QLatin1Char('\n') : text);
        QVERIFY(shown("smsChat"));
        type(QString());
    }

    // A text sent into the open dialogue leaves the input empty; the chat comes back.
    void sendIntoDialogue()
    {
        type(QStringLiteral("Your order 48213 is ready for pick-up."));
        m_app.grab(QStringLiteral("typed"));
        press("sendButton");
        // The chat is hidden while the send is on its way.
        QTRY_VERIFY(shown("smsChat"));
        QTRY_VERIFY(shown("messageInput") && item("messageInput")->property("text").toString().isEmpty());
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

    // The chat coming back after a send (hidden while the send is on its way) while the agent
    // has the actions menu open leaves the keyboard with the menu: Escape still closes it, the
    // input does not take it over.
    void chatBackKeepsTheMenusFocus()
    {
        QTRY_VERIFY(shown("smsChatMenuButton")
            && m_app.point(QStringLiteral("smsChatMenuButton")).x() < m_app.window()->width());
        m_app.settle();
        press("smsChatMenuButton");
        QTRY_VERIFY(shown("menuCall"));
        QTest::qWait(300);
        QVERIFY(chatBloc());
        chatBloc()->send(QStringLiteral("We will call you back within the hour."));
        QTRY_VERIFY(!shown("smsChat"));
        QTRY_VERIFY_WITH_TIMEOUT(shown("smsChat"), 15000);
        QTest::qWait(300);
        QVERIFY(shown("menuCall"));
        QVERIFY(!item("messageInput")->hasActiveFocus());
        QTest::keyClick(m_app.window(), Qt::Key_Escape);
        QTRY_VERIFY(!shown("menuCall"));
    }

    // A number without a dialogue: the page says so, and a text opens the chooser of the
    // usable numbers (three: a scroll bar stays visible), whose choice starts the dialogue.
    void numberChooser()
    {
        openChat(QStringLiteral("+380500000000"));
        QTRY_VERIFY(shown("chatEmpty"));
        QVERIFY(!shown("closeDialogButton"));
        m_app.grab(QStringLiteral("no-dialogue"));
        type(QStringLiteral("Hello from the shop"));
        press("sendButton");
        QTRY_VERIFY(shown("smsNumberList"));
        QTRY_COMPARE(item("smsNumberList")->property("count").toInt(), 3);
        QTest::qWait(300);
        m_app.grab(QStringLiteral("number-chooser"));
        press("smsNumber_+380441110000");
        QTRY_VERIFY(!shown("smsNumberList"));
        QTRY_VERIFY(shown("smsChat"));
        QTRY_VERIFY(shown("messageInput") && item("messageInput")->property("text").toString().isEmpty());
    }

    // "Add to existing" opens the contact book's client picker for the number with the chat's
    // controller as the form's caller; the chat is read again when the picker closes.
    void addToExistingOpensThePicker()
    {
        // Offered only where the project has no CRM integration.
        m_app.setCrmIntegration(false);
        openDialogueWithoutCard();
        QPointer<SMSMessengerDialogChatBloc> bloc = chatBloc();
        QVERIFY(bloc);
        chooseFromMenu("menuAddToExisting");
        const QString sheet = QStringLiteral("ContactBookPickClientSheet");
        QTRY_COMPARE(m_app.navigator()->currentName(), sheet);
        const RouteEntry top = m_app.navigator()->current();
        QCOMPARE(top.arguments.value(QStringLiteral("phone")).toString(), QStringLiteral("+380441230099"));
        QCOMPARE(top.arguments.value(QStringLiteral("bloc")).value<QObject *>(), bloc.data());
        QTRY_VERIFY(shown("contactBookPickClientSheet"));
        m_app.grab(QStringLiteral("add-to-existing"));
        int loads = 0;
        const QMetaObject::Connection counting = connect(bloc, &BlocBase::stateChanged, this, [&] {
            // A read starts by asking whether the project can send SMS at all.
            if (bloc && bloc->state().status == SMSMessengerDialogChatState::Status::enabled)
                ++loads;
        });
        QVERIFY(m_app.navigator()->pop());
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core, "SMSMessengerDialogChatView" }));
        QTRY_VERIFY(loads >= 1);
        QTRY_VERIFY(shown("smsChat"));
        disconnect(counting);
        QVERIFY(m_app.service().reset());
        m_app.setCrmIntegration(true);
    }

    // "Transfer dialog" asks for the colleagues afresh and opens the contact book's transfer
    // sheet for the open dialogue; a colleague and a message chosen there close the chat with
    // the transfer, which the dialogue list then sends. Dismissed, the chat stays.
    void transferClosesThePageWithTheTransfer()
    {
        openChat(QStringLiteral("+380441230099"));
        QTRY_VERIFY(shown("smsChat"));
        QTRY_COMPARE(messageCount(), 25);
        const QString dialogId = chatBloc()->state().dialogId;
        QVERIFY(!dialogId.isEmpty());
        const QString sheet = QStringLiteral("ContactBookTransferDialogSheet");

        chooseFromMenu("menuTransfer");
        QTRY_COMPARE(m_app.navigator()->currentName(), sheet);
        QVERIFY(m_app.navigator()->pop());
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core, "SMSMessengerDialogChatView" }));
        QTest::qWait(200);
        QCOMPARE(m_app.navigator()->currentName(), QStringLiteral("SMSMessengerDialogChatView"));

        const auto staffReads = m_app.service().rpcCalls(QStringLiteral("getProjectStaffList")).size();
        QVariant result;
        const QMetaObject::Connection watching = connect(m_app.navigator(), &AppNavigator::routePopped, this,
            [&](const RouteEntry &route, const QVariant &popped) {
                if (route.name == QStringLiteral("SMSMessengerDialogChatView"))
                    result = popped;
            });
        chooseFromMenu("menuTransfer");
        QTRY_COMPARE(m_app.navigator()->currentName(), sheet);
        QCOMPARE(
            m_app.navigator()->current().arguments.value(QStringLiteral("dialogId")).toString(), dialogId);
        QTRY_VERIFY(m_app.service().rpcCalls(QStringLiteral("getProjectStaffList")).size() > staffReads);
        QTRY_VERIFY(transferButton(QStringLiteral("vesk-5003")));
        QQuickItem *button = transferButton(QStringLiteral("vesk-5003"));
        m_app.settle();
        QTest::mouseClick(m_app.window(), Qt::LeftButton, {},
            button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QTRY_VERIFY(shown("transferDialogMessage"));
        item("transferDialogMessage")->setProperty("text", QStringLiteral("Please help"));
        QTest::qWait(100);
        m_app.grab(QStringLiteral("transfer-message"));
        press("transferDialogSend");
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core }));
        disconnect(watching);
        const std::optional<MessengerPopAction> action = messengerPopActionFromVariant(result);
        QVERIFY(action);
        QVERIFY(std::holds_alternative<TransferDialog>(*action));
        QCOMPARE(std::get<TransferDialog>(*action).toManagerId, QStringLiteral("vesk-5003"));
        QCOMPARE(std::get<TransferDialog>(*action).message, QStringLiteral("Please help"));
    }

    // "Yes" in the end-of-conversation question closes the chat with the close the dialogue
    // list acts on.
    void closeDialogueClosesThePageWithTheClose()
    {
        openChat(QStringLiteral("+380441230099"));
        QTRY_VERIFY(shown("closeDialogButton"));
        m_app.settle();
        QVariant result;
        const QMetaObject::Connection watching = connect(m_app.navigator(), &AppNavigator::routePopped, this,
            [&](const RouteEntry &route, const QVariant &popped) {
                if (route.name == QStringLiteral("SMSMessengerDialogChatView"))
                    result = popped;
            });
        press("closeDialogButton");
        QTRY_VERIFY(shown("closeDialogYes"));
        QTest::qWait(200);
        press("closeDialogYes");
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core }));
        disconnect(watching);
        const std::optional<MessengerPopAction> action = messengerPopActionFromVariant(result);
        QVERIFY(action);
        QVERIFY(std::holds_alternative<CloseDialog>(*action));
        openChat(QStringLiteral("+380441230099"));
        QTRY_VERIFY(shown("smsChat"));
    }

    // With five calls listed "Call" only says so: nothing is dialled and no call page opens.
    void callIsRefusedAtFiveCalls()
    {
        m_app.navigator()->popToFirst();
        m_app.lineUp();
        for (int i = 0; i < 5; ++i)
            m_app.incoming(QStringLiteral("sms-in-%1").arg(i), QStringLiteral("30%1").arg(i));
        QTRY_COMPARE(callsCount(), 5);
        m_app.settle();
        openChat(QStringLiteral("+380441230099"));
        QTRY_VERIFY(shown("smsChat"));
        chooseFromMenu("menuCall");
        QTRY_COMPARE(snackText(), QStringLiteral("You have reached maximum active calls"));
        QTest::qWait(300);
        QCOMPARE(callsCount(), 5);
        QCOMPARE(m_app.navigator()->currentName(), QStringLiteral("SMSMessengerDialogChatView"));
        m_app.voip()->endAllCalls();
        QTRY_COMPARE_WITH_TIMEOUT(callsCount(), 0, 10000);
    }

    void backLeavesThePage()
    {
        press("smsChatBack");
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core }));
    }
};

QTEST_MAIN(TstXvfbSmsChatView)
#include "tst_xvfb_sms_chat_view.moc"
