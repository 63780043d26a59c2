// The messengers tab of the running application on a real X server, signed in against the
// local service: the queue bar and "Take a dialog", the rows (channel, name, time, preview with
// its prefix, unread pill), the three tabs, opening a chat and what the chat page returns
// (nothing, close, transfer), the row menu, the error page, and "qvdialog" links from the
// link service to the chat route, the agent's CRM settings in the menu of a chat opened from
// the list, and what such a chat hands back to the list (its close confirmation, its transfer,
// its CRM hand-off, its closing by the service). Screenshots at the three width classes are
// kept as test artefacts.
#include "app/app_deep_linking.h"
#include "app/app_routes.h"
#include "bloc/core/core_bloc.h"
#include "bloc/messenger/messenger_bloc.h"
#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_bloc.h"
#include "models/messenger/messenger_pop_action.h"
#include "repositories/user_repository.h"
#include "support/main_page_window.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string_view>

using namespace qv;
using namespace qv::test;

namespace {

constexpr QRgb kGreen = 0xFF4BAE50;
constexpr qint64 kDay = 86400;

QQuickItem *findIn(QQuickItem *from, const QString &name)
{
    if (!from)
        return nullptr;
    for (QQuickItem *child : from->childItems()) {
        if (child->objectName() == name && child->isVisible())
            return child;
        if (QQuickItem *found = findIn(child, name))
            return found;
    }
    return nullptr;
}

QQuickItem *findAny(QQuickItem *from, const QString &name)
{
    for (QQuickItem *child : from->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = findAny(child, name))
            return found;
    }
    return nullptr;
}

/// One open dialogue as the messenger service lists it.
Json dialogJson(const char *id, const char *integration, const char *fio, const char *phone,
    const char *lastMessage, Json mediaType, bool fromManager, Json transferredBy, qint64 at, int unread)
{
    return Json { { "id", id }, { "external_chat_id", std::string("ext-") + id }, { "userName", "" },
        { "integrationName", integration }, { "googleClientId", std::string("GA1.1.") + id }, { "fio", fio },
        { "phone", phone }, { "lastMessage", lastMessage }, { "lastMessageMediaType", std::move(mediaType) },
        { "direction", fromManager ? "0" : "1" }, { "transferredByFio", std::move(transferredBy) },
        { "lastMessageTime", at }, { "unreadCount", unread } };
}

} // namespace

class TstXvfbMessengerView : public QObject
{
    Q_OBJECT

private:
    MainPageWindow m_app { QStringLiteral("messenger") };
    const qint64 m_now = QDateTime::currentSecsSinceEpoch();

    MessengerBloc *messenger() const
    {
        // The main page stays under pushed pages, hidden: look for it whatever it shows.
        QQuickItem *page = findAny(m_app.window()->contentItem(), QStringLiteral("corePage"));
        return page ? qobject_cast<MessengerBloc *>(page->property("messengerBloc").value<QObject *>())
                    : nullptr;
    }

    MessengerState state() const { return messenger()->state(); }

    QStringList shownIds() const
    {
        QQuickItem *list = m_app.item(QStringLiteral("messengerDialogList"));
        QStringList ids;
        if (!list)
            return ids;
        // Delegates are items of the list's content item, not its QObject children.
        QQuickItem *content = list->property("contentItem").value<QQuickItem *>();
        const QList<QQuickItem *> rows = content ? content->childItems() : QList<QQuickItem *>();
        QList<QPair<qreal, QString>> ordered;
        for (QQuickItem *row : rows) {
            if (row->objectName().startsWith(QStringLiteral("messengerTile_")) && row->isVisible())
                ordered << qMakePair(row->y(), row->objectName().mid(14));
        }
        std::sort(ordered.begin(), ordered.end());
        for (const auto &row : ordered)
            ids << row.second;
        return ids;
    }

    /// The ids of the shown rows that reach into the list's viewport, top first (the list
    /// keeps its current row made wherever it is).
    QStringList onScreen(QQuickItem *list) const
    {
        const qreal top = list->property("contentY").toReal();
        QStringList ids;
        for (const QString &id : shownIds()) {
            QQuickItem *row = tile(id);
            if (row && row->y() + row->height() > top && row->y() < top + list->height())
                ids << id;
        }
        return ids;
    }

    QQuickItem *tile(const QString &id) const { return m_app.item(QStringLiteral("messengerTile_") + id); }

    QString tileText(const QString &id, const char *part) const
    {
        QQuickItem *found = findIn(tile(id), QString::fromLatin1(part));
        return found ? found->property("text").toString() : QStringLiteral("<none>");
    }

    QString snackText() const
    {
        QQuickItem *message = m_app.item(QStringLiteral("snackBarMessage"));
        return message ? message->property("text").toString() : QString();
    }

    /// The service lists these dialogues from now on; the list shows them.
    bool serveDialogs(const Json &dialogs, const QStringList &expected)
    {
        if (!m_app.service().setFault(
                QStringLiteral("getOpenedDialogsByManager"), Json { { "result", dialogs } }))
            return false;
        return reloadUntil(expected);
    }

    bool reloadUntil(const QStringList &expected)
    {
        // The list's cache lives one second: a reload may answer from it first.
        const bool shown = QTest::qWaitFor(
            [&] {
                if (state().isLoaded() && !state().isDataLoading && shownIds() == expected)
                    return true;
                messenger()->load();
                QTest::qWait(150);
                return false;
            },
            8000);
        if (!shown)
            qWarning() << "the list shows" << shownIds() << "in state" << int(state().status) << "instead of"
                       << expected << state().openedDialogs.size() << m_app.navigator()->names()
                       << bool(m_app.item(QStringLiteral("messengerDialogList")));
        return shown;
    }

    /// The messengers tab made afresh (on "All"), another tab shown first.
    bool showTab()
    {
        return m_app.click(QStringLiteral("navItem2"))
            && QTest::qWaitFor([this] { return !m_app.item(QStringLiteral("tabMessengers")); }, 5000)
            && m_app.click(QStringLiteral("navItem0"))
            && QTest::qWaitFor(
                [this] { return m_app.item(QStringLiteral("tabMessengers")) != nullptr; }, 5000);
    }

    void typeText(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(m_app.window(), c.toLatin1());
    }

    void clickTab(const char *name)
    {
        QVERIFY(m_app.click(QString::fromLatin1(name)));
        QTest::qWait(100);
    }

    /// The dialogue's chat opened from its row, its actions button shown.
    bool openChat(const QString &dialogId)
    {
        return m_app.click(QStringLiteral("messengerTile_") + dialogId)
            && QTest::qWaitFor(
                [this] { return m_app.navigator()->currentName() == u"MessengerDialogView"; }, 5000)
            && QTest::qWaitFor([this] { return m_app.item(QStringLiteral("dialogActionsButton")); }, 20000);
    }

    /// The chat's actions menu opened, `entry` in it and the opening transition over.
    bool openChatMenu(const QString &entry)
    {
        if (!m_app.click(QStringLiteral("dialogActionsButton"))
            || !QTest::qWaitFor([&] { return m_app.item(entry) != nullptr; }, 3000))
            return false;
        QTest::qWait(300);
        return true;
    }

    QString currentArgument(const char *key) const
    {
        return m_app.navigator()->current().arguments.value(QString::fromLatin1(key)).toString();
    }

    static void hideSnackBars(QQuickItem *from)
    {
        for (QQuickItem *child : from->childItems()) {
            if (child->objectName() == u"qvSnackBarHost")
                QMetaObject::invokeMethod(child, "hide");
            hideSnackBars(child);
        }
    }

    /// Back on the main page with the demo list, nothing open above it. The list's loads open
    /// no chat a link opened before.
    void restart()
    {
        QVERIFY(m_app.service().reset());
        const QStringList demo { "d-1001", "d-1002", "d-1003", "d-1004" };
        m_app.navigator()->popToFirst();
        QVERIFY(QTest::qWaitFor([this] { return m_app.navigator()->depth() == 1; }, 5000));
        // A page that was open leaves with a transition that takes the clicks meanwhile.
        bool shown = false;
        for (int round = 0; round < 3 && !shown; ++round)
            shown = showTab();
        QVERIFY(shown);
        QVERIFY(reloadUntil(demo));
        QTest::qWait(300);
        // A snack bar of the test before (an alert stays 20 s) would cover this test's list.
        hideSnackBars(m_app.window()->contentItem());
        QCOMPARE(m_app.navigator()->depth(), 1);
        QCOMPARE(shownIds(), demo);
        QTRY_VERIFY_WITH_TIMEOUT(m_app.core()->openedDialogId().isEmpty(), 5000);
    }

    Json mixedDialogs() const
    {
        // The service's order; the list shows it reversed.
        return Json::array({
            dialogJson(
                "s-2", "didww", "", "+380501112233", "See you", nullptr, true, nullptr, m_now - 7 * kDay, 0),
            dialogJson(
                "s-1", "telnyx", "", "+380671234567", "Call me back", nullptr, false, nullptr, m_now - 60, 3),
            dialogJson("t-1", "telegram", "Marta Kovalenko", "", "I will pass it on", nullptr, true,
                "Ivan Sample", m_now - 2 * kDay, 0),
            dialogJson("c-1", "chat", "Web visitor", "", "", "image", false, nullptr, m_now - 30, 0),
            dialogJson("v-1", "viber", "Olena Melnyk", "", "Thanks, <b>bye</b>", nullptr, true, nullptr,
                m_now - 45, 0),
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_app.open(), qPrintable(m_app.errorText()));
        m_app.lineUp();
        QVERIFY(messenger());
    }

    void cleanupTestCase() { m_app.close(); }

    void init() { restart(); }

    // The demo list: four dialogues, three requests in the queue, the pill on the unread one,
    // and a web-chat picture shown by its translated media type.
    void listsTheAgentsDialogues()
    {
        QCOMPARE(m_app.item(QStringLiteral("messengerNewRequests"))->property("text").toString(),
            QStringLiteral("New requests: 3"));
        QVERIFY(m_app.item(QStringLiteral("messengerTakeDialog"))->isEnabled());
        QVERIFY(m_app.item(QStringLiteral("messengerDivider")));
        QCOMPARE(tileText("d-1001", "dialogName"), QStringLiteral("Marta Kovalenko"));
        QVERIFY(findIn(tile("d-1001"), QStringLiteral("dialogUnread")));
        QVERIFY(!findIn(tile("d-1003"), QStringLiteral("dialogUnread")));
        QCOMPARE(tileText("d-1002", "dialogLastMessage"), QStringLiteral("Photo"));
        m_app.grab(QStringLiteral("demo"));
    }

    // A long list hands the rows that leave the screen to the dialogues that come in: each
    // shown row carries its own dialogue's name, time and pill, no parked row is found among
    // the shown ones, and a row's open menu does not follow it to another dialogue.
    void longListReusesRows()
    {
        Json dialogs = Json::array();
        QStringList expected;
        for (int i = 0; i < 60; ++i) {
            const std::string id = "r-" + std::to_string(i);
            const std::string name = "Client " + std::to_string(i);
            dialogs.push_back(dialogJson(id.c_str(), i % 2 ? "telegram" : "viber", name.c_str(), "", "Hello",
                nullptr, false, nullptr, m_now - qint64(60) * (i + 1), i % 3));
            expected.prepend(QString::fromStdString(id));
        }
        QVERIFY(m_app.service().setFault(
            QStringLiteral("getOpenedDialogsByManager"), Json { { "result", dialogs } }));
        QQuickItem *list = m_app.item(QStringLiteral("messengerDialogList"));
        QVERIFY(list);
        // The list's cache lives one second: a reload may answer from it first.
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (list->property("count").toInt() == 60)
                    return true;
                messenger()->load();
                QTest::qWait(150);
                return false;
            },
            8000));
        QTest::qWait(100);
        const QStringList first = onScreen(list);
        QVERIFY(first.size() >= 3 && first.size() < 60);
        QCOMPARE(first, expected.mid(0, first.size()));
        QList<QPointer<QQuickItem>> rows;
        for (const QString &id : first)
            rows << tile(id);
        // A menu open on the first row, then the list scrolled to its end and back.
        QTest::mouseClick(m_app.window(), Qt::RightButton, {},
            m_app.point(QStringLiteral("messengerTile_") + first.first()));
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("dialogMenuClose")), 3000);
        QTest::keyClick(m_app.window(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!m_app.item(QStringLiteral("dialogMenuClose")), 3000);
        const auto scrollTo = [&](bool end) {
            const qreal top = list->property("originY").toReal();
            const qreal bottom = top + list->property("contentHeight").toReal() - list->height();
            list->setProperty("contentY", end ? bottom : top);
            return QTest::qWaitFor(
                [&] { return list->property(end ? "atYEnd" : "atYBeginning").toBool(); }, 3000);
        };
        for (int round = 0; round < 3; ++round) {
            QVERIFY(scrollTo(true));
            QTest::qWait(50);
        }
        const QStringList last = onScreen(list);
        QCOMPARE(last, expected.mid(60 - last.size()));
        for (const QString &id : last) {
            const int i = id.mid(2).toInt();
            QCOMPARE(tileText(id, "dialogName"), QStringLiteral("Client %1").arg(i));
            QCOMPARE(bool(findIn(tile(id), QStringLiteral("dialogUnread"))), i % 3 != 0);
        }
        QVERIFY(!m_app.item(QStringLiteral("dialogMenuClose")));
        // The rows of the top of the list were kept for reuse, not destroyed (the first is
        // the list's current row, kept in any case).
        QVERIFY(std::any_of(
            rows.begin() + 1, rows.end(), [](const QPointer<QQuickItem> &row) { return !row.isNull(); }));
        for (int round = 0; round < 3; ++round) {
            QVERIFY(scrollTo(false));
            QTest::qWait(50);
        }
        QCOMPARE(onScreen(list), first);
        for (const QString &id : first)
            QCOMPARE(tileText(id, "dialogName"), QStringLiteral("Client %1").arg(id.mid(2).toInt()));
    }

    // Rows of every kind, and which tab lists which.
    void rowsAndTabs()
    {
        QVERIFY(serveDialogs(mixedDialogs(), { "v-1", "c-1", "t-1", "s-1", "s-2" }));
        QVERIFY(tileText("v-1", "dialogLastMessage")
                    .startsWith(QStringLiteral("<font color=\"#4BAE50\">You: </font>")));
        // The customer's words are shown as written, never as markup.
        QVERIFY(
            tileText("v-1", "dialogLastMessage").endsWith(QStringLiteral("Thanks, &lt;b&gt;bye&lt;/b&gt;")));
        QVERIFY(tileText("t-1", "dialogLastMessage")
                    .contains(QStringLiteral(">Ivan Sample: </font>I will pass it on")));
        QCOMPARE(tileText("s-1", "dialogLastMessage"), QStringLiteral("Call me back"));
        QCOMPARE(tileText("c-1", "dialogLastMessage"), QStringLiteral("Photo"));
        QQuickItem *pill = findIn(tile("s-1"), QStringLiteral("dialogUnread"));
        QVERIFY(pill);
        QCOMPARE(pill->childItems().first()->property("text").toString(), QStringLiteral("3"));
        QVERIFY(!findIn(tile("v-1"), QStringLiteral("dialogUnread")));
        // Times: a week ago by date, two days ago by weekday, a minute ago by the clock.
        const QDateTime weekAgo = QDateTime::fromSecsSinceEpoch(m_now - 7 * kDay);
        QCOMPARE(tileText("s-2", "dialogTime"), weekAgo.toString(QStringLiteral("dd.MM.yyyy")));
        const QDateTime twoDaysAgo = QDateTime::fromSecsSinceEpoch(m_now - 2 * kDay);
        QCOMPARE(tileText("t-1", "dialogTime"),
            QLocale::c().dayName(twoDaysAgo.date().dayOfWeek(), QLocale::ShortFormat));
        const QDateTime minuteAgo = QDateTime::fromSecsSinceEpoch(m_now - 60);
        if (minuteAgo.date() == QDate::currentDate())
            QCOMPARE(tileText("s-1", "dialogTime"), minuteAgo.toString(QStringLiteral("HH:mm")));
        // SMS providers' pictures are the SMS one.
        QVERIFY(findIn(tile("s-2"), QStringLiteral("dialogChannel"))
                    ->property("source")
                    .toString()
                    .endsWith(QStringLiteral("chat/sms.svg")));
        QVERIFY(findIn(tile("t-1"), QStringLiteral("dialogChannel"))
                    ->property("source")
                    .toString()
                    .endsWith(QStringLiteral("chat/telegram.svg")));
        m_app.grab(QStringLiteral("all"));

        clickTab("messengerTabSms");
        QCOMPARE(shownIds(), (QStringList { "s-1", "s-2" }));
        m_app.grab(QStringLiteral("sms"));
        clickTab("messengerTabChat");
        QCOMPARE(shownIds(), (QStringList { "v-1", "c-1", "t-1" }));
        clickTab("messengerTabAll");
        QCOMPARE(shownIds().size(), 5);
    }

    // The selected tab is the green pill; the others are not.
    // A name with markup is drawn as written: its width is that of the whole text, tags
    // included, and nothing it names is fetched.
    void markupNameIsShownAsWritten()
    {
        const char *name = "<i>Rich</i> Tagged <img src=\"http://127.0.0.1:9/x.png\">";
        const Json dialogs = Json::array(
            { dialogJson("m-1", "telegram", name, "", "Hello", nullptr, false, nullptr, m_now - 60, 0) });
        QVERIFY(serveDialogs(dialogs, { "m-1" }));
        QQuickItem *label = findIn(tile("m-1"), QStringLiteral("dialogName"));
        QVERIFY(label);
        QCOMPARE(label->property("text").toString(), QString::fromUtf8(name));
        const QFontMetricsF metrics(label->property("font").value<QFont>());
        const qreal shown = label->property("contentWidth").toReal();
        const qreal written = metrics.horizontalAdvance(QString::fromUtf8(name));
        QVERIFY2(qAbs(shown - written) < 2
                || (label->property("truncated").toBool()
                    && shown > metrics.horizontalAdvance(QStringLiteral("<i>Rich</i>"))),
            qPrintable(QStringLiteral("shown %1 of %2").arg(shown).arg(written)));
    }

    void selectedTabIsGreen()
    {
        const QImage image = m_app.grab(QStringLiteral("tabs"));
        const QPoint all = m_app.point(QStringLiteral("messengerTabAll"), QPointF(6, 10));
        QVERIFY(MainPageWindow::near(m_app.pixel(image, all), kGreen, 16));
        const QPoint sms = m_app.point(QStringLiteral("messengerTabSms"), QPointF(6, 10));
        QVERIFY(!MainPageWindow::near(m_app.pixel(image, sms), kGreen, 40));
    }

    // In the SMS tab, the second row opens the second SMS dialogue's chat, not the list's
    // second dialogue.
    void smsTabOpensTheTappedRow()
    {
        QVERIFY(serveDialogs(mixedDialogs(), { "v-1", "c-1", "t-1", "s-1", "s-2" }));
        clickTab("messengerTabSms");
        QVERIFY(m_app.click(QStringLiteral("messengerTile_s-2")));
        QTRY_COMPARE_WITH_TIMEOUT(
            m_app.navigator()->currentName(), QStringLiteral("SMSMessengerDialogChatView"), 5000);
        QCOMPARE(currentArgument("phone"), QStringLiteral("+380501112233"));
        QCOMPARE(currentArgument("clientId"), QStringLiteral("GA1.1.s-2"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app.core()->openedDialogId(), QStringLiteral("s-2"), 5000);
    }

    // An SMS tab without dialogues shows the empty page; "All" still lists the others.
    void emptyTab()
    {
        Json withoutSms = Json::array();
        for (const Json &dialog : mixedDialogs()) {
            if (!dialog.at("id").get<std::string>().starts_with("s-"))
                withoutSms.push_back(dialog);
        }
        QVERIFY(serveDialogs(withoutSms, { "v-1", "c-1", "t-1" }));
        clickTab("messengerTabSms");
        QVERIFY(shownIds().isEmpty());
        QVERIFY(m_app.item(QStringLiteral("messengerEmpty")));
        m_app.grab(QStringLiteral("empty-sms"));
        clickTab("messengerTabAll");
        QVERIFY(!m_app.item(QStringLiteral("messengerEmpty")));
        QCOMPARE(shownIds().size(), 3);
    }

    // A tap opens the chat route with what it reads; the open dialogue's unread count is
    // cleared; leaving the chat ends the open dialogue, then closes or transfers it as decided.
    void chatReturns_data()
    {
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("notice");
        QTest::newRow("no decision") << QVariant() << QString() << false << QString();
        QTest::newRow("close") << QVariant(messengerPopActionToVariant(CloseDialog {})) << "closeDialog"
                               << true << QString();
        QTest::newRow("transfer") << QVariant(
            messengerPopActionToVariant(TransferDialog { "vesk-5003", "Please help" }))
                                  << "transferDialog" << true << "Dialogue transferred successfully";
        QTest::newRow("transfer refused")
            << QVariant(messengerPopActionToVariant(TransferDialog { "vesk-agent-7", "" }))
            << "transferDialog" << false << "Error while transferring dialogue";
        QTest::newRow("unknown result")
            << QVariant(QVariantMap { { "action", "explode" } }) << QString() << false << QString();
    }

    void chatReturns()
    {
        QFETCH(QVariant, result);
        QFETCH(QString, method);
        QFETCH(bool, removed);
        QFETCH(QString, notice);
        QVERIFY(m_app.click(QStringLiteral("messengerTile_d-1001")));
        QTRY_COMPARE_WITH_TIMEOUT(
            m_app.navigator()->currentName(), QStringLiteral("MessengerDialogView"), 5000);
        QCOMPARE(currentArgument("dialogId"), QStringLiteral("d-1001"));
        QCOMPARE(currentArgument("integrationName"), QStringLiteral("telegram"));
        QCOMPARE(currentArgument("phone"), QStringLiteral("+380441230007"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app.core()->openedDialogId(), QStringLiteral("d-1001"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(
            MessengerBloc::findDialogById(state().openedDialogs, "d-1001")->unreadCount(), qint64(0), 5000);

        QVERIFY(m_app.navigator()->pop(result));
        QTRY_COMPARE_WITH_TIMEOUT(m_app.core()->openedDialogId(), QString(), 5000);
        if (!method.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(int(m_app.service().rpcCalls(method).size()), 1, 5000);
            const Json params = m_app.service().rpcCalls(method).back().at("body").at("params");
            QCOMPARE(params.at("dialogId").get<std::string>(), std::string("d-1001"));
        }
        if (!notice.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(snackText(), notice, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(shownIds().contains(QStringLiteral("d-1001")), !removed, 5000);
        for (const char *other : { "closeDialog", "transferDialog" }) {
            if (method != QLatin1String(other))
                QCOMPARE(int(m_app.service().rpcCalls(QString::fromLatin1(other)).size()), 0);
        }
    }

    // The row menu closes a dialogue from the list once the agent has answered the chat
    // page's question ("No" keeps it); its transfer is the hook the transfer sheet answers.
    void rowMenu()
    {
        const QPoint at = m_app.point(QStringLiteral("messengerTile_d-1002"));
        for (const char *answer : { "closeDialogNo", "closeDialogYes" }) {
            QTest::mouseClick(m_app.window(), Qt::RightButton, {}, at);
            QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("dialogMenuClose")), 3000);
            if (answer == std::string_view("closeDialogNo"))
                m_app.grab(QStringLiteral("row-menu"));
            QTest::qWait(300); // the menu's opening transition
            QVERIFY(m_app.click(QStringLiteral("dialogMenuClose")));
            QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QString::fromLatin1(answer)), 3000);
            QTest::qWait(300); // the question's opening transition
            if (answer == std::string_view("closeDialogNo")) {
                m_app.grab(QStringLiteral("row-close-question"));
                QCOMPARE(m_app.item(QStringLiteral("closeDialogQuestion"))->property("text").toString(),
                    QStringLiteral("Are you sure you want to end the conversation?"));
            }
            QVERIFY(m_app.click(QString::fromLatin1(answer)));
            QTRY_VERIFY_WITH_TIMEOUT(!m_app.item(QString::fromLatin1(answer)), 3000);
            if (answer == std::string_view("closeDialogNo")) {
                QTest::qWait(300);
                QCOMPARE(int(m_app.service().rpcCalls(QStringLiteral("closeDialog")).size()), 0);
                QVERIFY(shownIds().contains(QStringLiteral("d-1002")));
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(
            int(m_app.service().rpcCalls(QStringLiteral("closeDialog")).size()), 1, 5000);
        QCOMPARE(m_app.service()
                     .rpcCalls(QStringLiteral("closeDialog"))
                     .back()["body"]["params"]["dialogId"]
                     .get<std::string>(),
            std::string("d-1002"));
        QTRY_VERIFY_WITH_TIMEOUT(!shownIds().contains(QStringLiteral("d-1002")), 5000);

        QQuickItem *view = m_app.item(QStringLiteral("tabMessengers"));
        QSignalSpy transfer(view, SIGNAL(transferDialogRequested(QString, QString)));
        QTest::mouseClick(
            m_app.window(), Qt::RightButton, {}, m_app.point(QStringLiteral("messengerTile_d-1001")));
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("dialogMenuTransfer")), 3000);
        QVERIFY(m_app.click(QStringLiteral("dialogMenuTransfer")));
        QTRY_COMPARE_WITH_TIMEOUT(transfer.size(), 1, 3000);
        QCOMPARE(transfer.first().at(0).toString(), QStringLiteral("d-1001"));
        // The contact book's transfer sheet picks the colleague; dismissed, nothing is sent.
        const QString sheet = QStringLiteral("ContactBookTransferDialogSheet");
        QTRY_COMPARE_WITH_TIMEOUT(m_app.navigator()->current().name, sheet, 3000);
        QCOMPARE(currentArgument("dialogId"), QStringLiteral("d-1001"));
        QVERIFY(m_app.navigator()->pop());
        QTRY_VERIFY_WITH_TIMEOUT(m_app.navigator()->depth() == 1, 3000);
        QTest::qWait(200);
        QCOMPARE(int(m_app.service().rpcCalls(QStringLiteral("transferDialog")).size()), 0);
        // A colleague and a message chosen: the dialogue is handed over.
        QTest::mouseClick(
            m_app.window(), Qt::RightButton, {}, m_app.point(QStringLiteral("messengerTile_d-1001")));
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("dialogMenuTransfer")), 3000);
        QVERIFY(m_app.click(QStringLiteral("dialogMenuTransfer")));
        QTRY_COMPARE_WITH_TIMEOUT(m_app.navigator()->current().name, sheet, 3000);
        QVERIFY(m_app.navigator()->pop(
            QVariantMap { { QStringLiteral("toManagerId"), QStringLiteral("vesk-5003") },
                { QStringLiteral("message"), QStringLiteral("Please help") } }));
        QTRY_COMPARE_WITH_TIMEOUT(
            int(m_app.service().rpcCalls(QStringLiteral("transferDialog")).size()), 1, 5000);
    }

    // A chat opened from the list takes the agent's CRM settings: with a CRM integration its
    // menu offers none of the mini-CRM card's entries, without one it offers to create the
    // card or add the phone to an existing one (the mini-CRM knows no card for the phone).
    void chatMenuFollowsTheCrmSettings_data()
    {
        QTest::addColumn<bool>("crm");
        QTest::newRow("CRM integration") << true;
        QTest::newRow("no CRM integration") << false;
    }

    void chatMenuFollowsTheCrmSettings()
    {
        QFETCH(bool, crm);
        auto *users = m_app.environment().context->repository<UserRepository>();
        const User signedIn = *users->getUser();
        const auto restore = qScopeGuard([&] { runTask(users->setUser(signedIn)); });
        Json stored = signedIn.toJson();
        stored["crmIntegrationExists"] = crm;
        stored["crmIntegrationEnabled"] = crm;
        runTask(users->setUser(User::fromJson(stored)));
        const Json noCards { { "@context", "/contexts/Contact" }, { "@id", "/contacts" },
            { "@type", "hydra:Collection" }, { "hydra:member", Json::array() }, { "hydra:totalItems", 0 },
            { "hydra:view", { { "@id", "/contacts?page=1" }, { "@type", "hydra:PartialCollectionView" } } } };
        QVERIFY(m_app.service().setFault(QStringLiteral("GET /minicrm/contacts"),
            Json { { "httpStatus", 200 }, { "rawBody", noCards.dump() },
                { "contentType", "application/ld+json; charset=utf-8" } }));

        QVERIFY(openChat(QStringLiteral("d-1001")));
        // The card lookup and the page's arrival settle first.
        QTest::qWait(800);
        QVERIFY(openChatMenu(QStringLiteral("dialogAction6")));
        QCOMPARE(m_app.item(QStringLiteral("dialogAction1")) != nullptr, !crm); // "Create contact"
        QCOMPARE(m_app.item(QStringLiteral("dialogAction2")) != nullptr, !crm); // "Add to existing"
        QVERIFY(!m_app.item(QStringLiteral("dialogAction3"))); // no card to edit
        QVERIFY(m_app.item(QStringLiteral("dialogAction4"))); // "Call": the dialogue has a phone
        m_app.grab(crm ? QStringLiteral("chat-menu-crm") : QStringLiteral("chat-menu-mini-crm"));
        QTest::keyClick(m_app.window(), Qt::Key_Escape);
    }

    // A chat opened from the list: the conversation in the one chat view, the keyboard focus
    // in its input, the attach button with the app's attach glyph, the send button green and
    // pressable (an empty field sends nothing), and the demo photos the service sends drawn
    // as pictures, not as a broken-picture box.
    void chatOpensReadyToWrite()
    {
        QVERIFY(openChat(QStringLiteral("d-1001")));
        QQuickItem *chat = m_app.item(QStringLiteral("chatView"));
        QVERIFY(chat);
        QQuickItem *input = m_app.item(QStringLiteral("messageInput"));
        QVERIFY(input);
        QTRY_VERIFY_WITH_TIMEOUT(input->hasActiveFocus(), 5000);
        typeText(QStringLiteral("Hi"));
        QCOMPARE(input->property("text").toString(), QStringLiteral("Hi"));
        input->setProperty("text", QString());

        QQuickItem *glyph = m_app.item(QStringLiteral("attachGlyph"));
        QVERIFY(glyph);
        QCOMPARE(glyph->property("text").toString(), QString(QChar(0xE800)));
        QCOMPARE(glyph->property("font").value<QFont>().family(), QStringLiteral("QEVIcons"));
        QQuickItem *send = m_app.item(QStringLiteral("sendButton"));
        QVERIFY(send && send->isEnabled());
        QCOMPARE(
            m_app.item(QStringLiteral("sendGlyph"))->property("color").value<QColor>(), QColor(0xFF4BAE50));
        QVERIFY(m_app.click(QStringLiteral("sendButton")));
        QTest::qWait(200);
        QCOMPARE(int(m_app.service().rpcCalls(QStringLiteral("sendMessage")).size()), 0);

        // The photos of the demo dialogue: every picture on screen is drawn.
        QQuickItem *list = m_app.item(QStringLiteral("messageList"));
        QVERIFY(list);
        const auto pictures = [this, list] {
            QList<QQuickItem *> found;
            std::function<void(QQuickItem *)> walk = [&](QQuickItem *at) {
                for (QQuickItem *child : at->childItems()) {
                    if (child->objectName() == u"mediaPicture" && child->isVisible()) {
                        // Made beyond the list's edges too: only those on screen count.
                        const QRectF box
                            = child->mapRectToItem(list, QRectF(0, 0, child->width(), child->height()));
                        if (box.top() >= 0 && box.bottom() <= list->height())
                            found << child;
                    }
                    walk(child);
                }
            };
            walk(list);
            return found;
        };
        // The newest photo is a few messages up: the list is brought to each row in turn.
        const int rows = list->property("count").toInt();
        for (int row = 0; row < rows && pictures().isEmpty(); ++row) {
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 1));
            QTest::qWait(20);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!pictures().isEmpty(), 20000);
        const auto allDrawn = [&] {
            const QList<QQuickItem *> shown = pictures();
            return std::all_of(shown.cbegin(), shown.cend(),
                [](QQuickItem *p) { return p->property("status").toInt() == 1; });
        };
        const bool drawn = QTest::qWaitFor(allDrawn, 20000);
        // The pointer leaves the send button and its tooltip.
        QTest::mouseMove(m_app.window(), QPoint(m_app.window()->width() / 2, 200));
        QTest::qWait(300);
        m_app.grab(QStringLiteral("chat-photo"));
        QVERIFY(drawn);
        for (QQuickItem *picture : pictures())
            QVERIFY(!picture->property("failed").toBool());
    }

    // The chat's close button asks first: "No" keeps the chat open, "Yes" closes it and the
    // list ends the dialogue.
    void chatCloseAsksFirst()
    {
        QVERIFY(m_app.click(QStringLiteral("messengerTile_d-1001")));
        QTRY_COMPARE_WITH_TIMEOUT(
            m_app.navigator()->currentName(), QStringLiteral("MessengerDialogView"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("closeDialogButton")), 20000);
        QTest::qWait(800); // the page's arrival
        QVERIFY(m_app.click(QStringLiteral("closeDialogButton")));
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("closeDialogNo")), 3000);
        for (const int width : { 330, 420, 760 }) {
            m_app.resize(width, 760);
            QTest::qWait(300);
            m_app.grab(QStringLiteral("chat-close-%1").arg(width));
            // Both answers stay inside the window.
            for (const char *name : { "closeDialogYes", "closeDialogNo" }) {
                QQuickItem *button = m_app.item(QString::fromLatin1(name));
                QVERIFY(button);
                QVERIFY2(button->mapToScene(QPointF(0, 0)).x() >= 0, name);
                QVERIFY2(button->mapToScene(QPointF(button->width(), 0)).x() <= width, name);
            }
        }
        m_app.resize(420, 760);
        QVERIFY(m_app.click(QStringLiteral("closeDialogNo")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_app.item(QStringLiteral("closeDialogNo")), 3000);
        QCOMPARE(m_app.navigator()->currentName(), QStringLiteral("MessengerDialogView"));

        QVERIFY(m_app.click(QStringLiteral("closeDialogButton")));
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("closeDialogYes")), 3000);
        QTest::qWait(300);
        QVERIFY(m_app.click(QStringLiteral("closeDialogYes")));
        QTRY_COMPARE_WITH_TIMEOUT(m_app.navigator()->names(), QStringList { AppRoutes::core }, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(
            int(m_app.service().rpcCalls(QStringLiteral("closeDialog")).size()), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!shownIds().contains(QStringLiteral("d-1001")), 5000);
    }

    // "Transfer dialog" from the chat's menu: the contact book's sheet dismissed leaves the
    // chat open; a colleague chosen closes the chat and the list hands the dialogue over.
    void chatMenuTransfersTheDialogue()
    {
        QVERIFY(openChat(QStringLiteral("d-1001")));
        QTest::qWait(800); // the page's arrival
        const QString sheet = QStringLiteral("ContactBookTransferDialogSheet");
        for (const bool chosen : { false, true }) {
            QVERIFY(openChatMenu(QStringLiteral("dialogAction6")));
            QVERIFY(m_app.click(QStringLiteral("dialogAction6")));
            QTRY_COMPARE_WITH_TIMEOUT(m_app.navigator()->current().name, sheet, 3000);
            QCOMPARE(currentArgument("dialogId"), QStringLiteral("d-1001"));
            QCOMPARE(currentArgument("phone"), QStringLiteral("+380441230007"));
            if (!chosen) {
                QVERIFY(m_app.navigator()->pop());
                QTRY_COMPARE_WITH_TIMEOUT(
                    m_app.navigator()->currentName(), QStringLiteral("MessengerDialogView"), 3000);
                QTest::qWait(300);
                QCOMPARE(m_app.navigator()->currentName(), QStringLiteral("MessengerDialogView"));
                continue;
            }
            QVERIFY(m_app.navigator()->pop(
                QVariantMap { { QStringLiteral("toManagerId"), QStringLiteral("vesk-5003") },
                    { QStringLiteral("message"), QStringLiteral("Please help") } }));
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_app.navigator()->names(), QStringList { AppRoutes::core }, 5000);
        const QString method = QStringLiteral("transferDialog");
        QTRY_COMPARE_WITH_TIMEOUT(int(m_app.service().rpcCalls(method).size()), 1, 5000);
        const Json params = m_app.service().rpcCalls(method).back().at("body").at("params");
        QCOMPARE(QString::fromStdString(params.dump()).contains(QStringLiteral("d-1001")), true);
        QCOMPARE(QString::fromStdString(params.dump()).contains(QStringLiteral("Please help")), true);
        QTRY_COMPARE_WITH_TIMEOUT(snackText(), QStringLiteral("Dialogue transferred successfully"), 5000);
    }

    // With five calls listed the chat's "Call" only says so: nothing is dialled and no call
    // page opens.
    void chatCallIsRefusedAtFiveCalls()
    {
        for (int i = 0; i < 5; ++i)
            m_app.incoming(QStringLiteral("chat-in-%1").arg(i), QStringLiteral("30%1").arg(i));
        QTRY_COMPARE_WITH_TIMEOUT(m_app.voip()->state().callsCount(), 5, 10000);
        // The agent stays on the list while the calls ring.
        m_app.voip()->autoRouteToCallView(false);
        QTest::qWait(300);
        m_app.navigator()->popToFirst();
        QTRY_COMPARE_WITH_TIMEOUT(m_app.navigator()->depth(), 1, 5000);
        QTest::qWait(500); // the call page's leaving
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("messengerTile_d-1001")), 5000);
        QVERIFY(openChat(QStringLiteral("d-1001")));
        QTest::qWait(800); // the page's arrival
        QVERIFY(openChatMenu(QStringLiteral("dialogAction4")));
        QVERIFY(m_app.click(QStringLiteral("dialogAction4")));
        QTRY_COMPARE_WITH_TIMEOUT(snackText(), QStringLiteral("You have reached maximum active calls"), 5000);
        QTest::qWait(300);
        QCOMPARE(m_app.voip()->state().callsCount(), 5);
        QCOMPARE(m_app.navigator()->currentName(), QStringLiteral("MessengerDialogView"));
        m_app.voip()->endAllCalls();
        QTRY_COMPARE_WITH_TIMEOUT(m_app.voip()->state().callsCount(), 0, 10000);
    }

    // The service closes the open dialogue for want of an answer: its chat closes by itself
    // with the alert, and the list neither closes nor transfers it again.
    void openChatClosedByTheService()
    {
        QVERIFY(m_app.click(QStringLiteral("messengerTile_d-1003")));
        QTRY_COMPARE_WITH_TIMEOUT(
            m_app.navigator()->currentName(), QStringLiteral("MessengerDialogView"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(m_app.core()->openedDialogId(), QStringLiteral("d-1003"), 5000);
        const Json frame = { { "event", "dialog_closed_vesk" },
            { "text", { { "dialog_id", "d-1003" }, { "isAutoClosedByTimeout", true } } } };
        QCOMPARE(m_app.service().sendEvent(QStringLiteral("chat"), frame), 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_app.navigator()->names(), QStringList { AppRoutes::core }, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(snackText(),
            QStringLiteral("This dialog was automatically closed due to no response from the client"), 5000);
        QCOMPARE(m_app.core()->openedDialogId(), QString());
        m_app.grab(QStringLiteral("auto-closed"));
        QTest::qWait(300);
        QCOMPARE(int(m_app.service().rpcCalls(QStringLiteral("closeDialog")).size()), 0);
        QCOMPARE(int(m_app.service().rpcCalls(QStringLiteral("transferDialog")).size()), 0);
    }

    // Sending the client's data to the CRM from a chat opened from the list hands the service
    // the dialogue as the list knows it: the client's name, messenger user name and visitor id.
    void chatSendsTheListedDialogueToTheCrm()
    {
        auto *users = m_app.environment().context->repository<UserRepository>();
        const User signedIn = *users->getUser();
        const auto restore = qScopeGuard([&] { runTask(users->setUser(signedIn)); });
        Json stored = signedIn.toJson();
        stored["crmIntegrationExists"] = false;
        stored["crmIntegrationEnabled"] = true;
        stored["disableRequestContactsDataToCRM"] = false;
        runTask(users->setUser(User::fromJson(stored)));

        QVERIFY(m_app.click(QStringLiteral("messengerTile_d-1001")));
        QTRY_COMPARE_WITH_TIMEOUT(
            m_app.navigator()->currentName(), QStringLiteral("MessengerDialogView"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("sendToCrm")), 20000);
        QTest::qWait(500); // the strip's opening slide
        QVERIFY(m_app.click(QStringLiteral("sendToCrm")));
        const QString method = QStringLiteral("fillUpMessengerData");
        QTRY_COMPARE_WITH_TIMEOUT(int(m_app.service().rpcCalls(method).size()), 1, 5000);
        const Json params = m_app.service().rpcCalls(method).back().at("body").at("params");
        const auto text
            = [&](const char *key) { return QString::fromStdString(params.value(key, Json()).dump()); };
        QCOMPARE(text("userName"), QStringLiteral("\"marta_k\""));
        QCOMPARE(text("phone"), QStringLiteral("\"+380441230007\""));
        QCOMPARE(text("messengerName"), QStringLiteral("\"telegram\""));
        QCOMPARE(text("clientId"), QStringLiteral("\"GA1.1.1001\""));
        QVERIFY(m_app.navigator()->pop());
    }

    // "Take a dialog": disabled while it runs, the progress bar in place of the line, the
    // service asked once; with an empty queue the button rests.
    void takeDialog()
    {
        QVERIFY(m_app.service().setFault(
            QStringLiteral("assignFreeDialogToManager"), Json { { "delayMs", 600 } }));
        QVERIFY(m_app.click(QStringLiteral("messengerTakeDialog")));
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("messengerProgress")), 3000);
        QVERIFY(!m_app.item(QStringLiteral("messengerDivider")));
        QVERIFY(!m_app.item(QStringLiteral("messengerTakeDialog"))->isEnabled());
        m_app.grab(QStringLiteral("taking"));
        QTRY_COMPARE_WITH_TIMEOUT(
            int(m_app.service().rpcCalls(QStringLiteral("assignFreeDialogToManager")).size()), 1, 5000);
        // The list comes back with the dialogue-taken news.
        QCOMPARE(
            m_app.service().sendEvent(QStringLiteral("chat"), Json { { "event", "dialog_taken_vesk" } }), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!state().isDataLoading, 5000);

        QVERIFY(
            m_app.service().setFault(QStringLiteral("getDialogsWithOutManager"), Json { { "result", 0 } }));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                messenger()->load();
                QTest::qWait(150);
                return state().dialogsWithoutManager == 0;
            }(),
            8000);
        QCOMPARE(m_app.item(QStringLiteral("messengerNewRequests"))->property("text").toString(),
            QStringLiteral("New requests: 0"));
        QVERIFY(!m_app.item(QStringLiteral("messengerTakeDialog"))->isEnabled());
    }

    // A failed load: the error page and the alert; "Reload" loads again.
    void failedLoad()
    {
        QVERIFY(m_app.service().setFault(QStringLiteral("getOpenedDialogsByManager"),
            Json { { "rpcError", { { "code", -32000 }, { "message", "Storage unavailable" } } } }));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                messenger()->load();
                QTest::qWait(150);
                return state().status == MessengerState::Status::error;
            }(),
            8000);
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("messengerError")), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(snackText().contains(QStringLiteral("Storage unavailable")), 3000);
        m_app.grab(QStringLiteral("error"));
        QVERIFY(m_app.service().reset());
        QVERIFY(m_app.click(QStringLiteral("reloadButton")));
        QTRY_COMPARE_WITH_TIMEOUT(shownIds().size(), 4, 8000);
    }

    // A link of a listed dialogue, with another tab shown: the messengers tab and the chat.
    void linkOpensListedDialogue()
    {
        QVERIFY(m_app.click(QStringLiteral("navItem2")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_app.item(QStringLiteral("tabMessengers")), 3000);
        appDeepLinking.dispatch(QUrl(QStringLiteral("qvdialog:?projectId=101&dialogId=d-1003")));
        QTRY_COMPARE_WITH_TIMEOUT(
            m_app.navigator()->currentName(), QStringLiteral("MessengerDialogView"), 5000);
        QCOMPARE(currentArgument("dialogId"), QStringLiteral("d-1003"));
        QCOMPARE(m_app.core()->state().navigationIndex, 0);
        QCOMPARE(m_app.navigator()->names().count(QStringLiteral("MessengerDialogView")), 1);
        // The same link again while its chat is open: nothing new.
        appDeepLinking.dispatch(QUrl(QStringLiteral("qvdialog:?projectId=101&dialogId=d-1003")));
        QTest::qWait(500);
        QCOMPARE(m_app.navigator()->names().count(QStringLiteral("MessengerDialogView")), 1);
    }

    void linkOfAnotherProject()
    {
        appDeepLinking.dispatch(QUrl(QStringLiteral("qvdialog:?projectId=202&dialogId=d-1003")));
        QTRY_COMPARE_WITH_TIMEOUT(snackText(),
            QStringLiteral("The link is intended for another project. Please log in to the correct account."),
            5000);
        QCOMPARE(m_app.navigator()->names(), QStringList { AppRoutes::core });
    }

    // A link of an unlisted dialogue whose client has another dialogue open with this agent
    // opens that one.
    void linkFindsTheClientsDialogue()
    {
        QVERIFY(m_app.service().setFault(QStringLiteral("getExternalClientIdByDialogId"),
            Json { { "result", { { "externalClientId", "ext-d-1002" } } } }));
        appDeepLinking.dispatch(QUrl(QStringLiteral("qvdialog:?projectId=101&dialogId=d-7777")));
        QTRY_COMPARE_WITH_TIMEOUT(
            m_app.navigator()->currentName(), QStringLiteral("MessengerDialogView"), 5000);
        QCOMPARE(currentArgument("dialogId"), QStringLiteral("d-1002"));
    }

    // A new client: the first message is asked for; blanks keep "Open" disabled; the trimmed
    // text starts the dialogue, whose chat then opens. "Cancel" sends nothing.
    void linkAsksForTheFirstMessage()
    {
        QVERIFY(m_app.service().setFault(QStringLiteral("getExternalClientIdByDialogId"),
            Json { { "result", { { "externalClientId", "ext-n-1" } } } }));
        appDeepLinking.dispatch(QUrl(QStringLiteral("qvdialog:?projectId=101&dialogId=n-1")));
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("deepLinkTextInputDialog")), 5000);
        QQuickItem *open = m_app.item(QStringLiteral("deepLinkOpen"));
        QVERIFY(!open->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("deepLinkText"))->hasActiveFocus(), 3000);
        typeText(QStringLiteral("   "));
        QTest::keyClick(m_app.window(), Qt::Key_Return);
        QVERIFY(!open->isEnabled());
        typeText(QStringLiteral(" Hello "));
        QVERIFY(open->isEnabled());
        m_app.grab(QStringLiteral("first-message"));

        const Json listed = Json::array(
            { dialogJson("n-1", "telegram", "New Client", "", "Hello", nullptr, true, nullptr, m_now, 0) });
        QVERIFY(m_app.service().setFault(
            QStringLiteral("getOpenedDialogsByManager"), Json { { "result", listed } }));
        QVERIFY(m_app.click(QStringLiteral("deepLinkOpen")));
        QTRY_COMPARE_WITH_TIMEOUT(
            int(m_app.service().rpcCalls(QStringLiteral("initiateNewDialogByManager")).size()), 1, 5000);
        const Json params = m_app.service()
                                .rpcCalls(QStringLiteral("initiateNewDialogByManager"))
                                .back()
                                .at("body")
                                .at("params");
        QCOMPARE(params.at("text").get<std::string>(), std::string("Hello"));
        QCOMPARE(params.at("externalClientId").get<std::string>(), std::string("ext-n-1"));
        QTRY_COMPARE_WITH_TIMEOUT(
            m_app.navigator()->currentName(), QStringLiteral("MessengerDialogView"), 5000);
        QCOMPARE(currentArgument("dialogId"), QStringLiteral("n-1"));
    }

    void linkFirstMessageCancelled()
    {
        QVERIFY(m_app.service().setFault(QStringLiteral("getExternalClientIdByDialogId"),
            Json { { "result", { { "externalClientId", "ext-n-2" } } } }));
        appDeepLinking.dispatch(QUrl(QStringLiteral("qvdialog:?projectId=101&dialogId=n-2")));
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("deepLinkTextInputDialog")), 5000);
        typeText(QStringLiteral("Hi"));
        QVERIFY(m_app.click(QStringLiteral("deepLinkCancel")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_app.item(QStringLiteral("deepLinkTextInputDialog")), 3000);
        QTest::qWait(300);
        QCOMPARE(int(m_app.service().rpcCalls(QStringLiteral("initiateNewDialogByManager")).size()), 0);
        QCOMPARE(m_app.navigator()->names(), QStringList { AppRoutes::core });
    }

    // The list at the three width classes.
    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 330;
        QTest::newRow("medium") << 420;
        QTest::newRow("wide") << 760;
    }

    void screenshots()
    {
        QFETCH(int, width);
        QVERIFY(serveDialogs(mixedDialogs(), { "v-1", "c-1", "t-1", "s-1", "s-2" }));
        m_app.resize(width, 760);
        // The pointer rests on the empty end of the app bar, not on a tab with its tooltip.
        QTest::mouseMove(m_app.window(), QPoint(width - 8, 8));
        QTest::qWait(200);
        const QImage image = m_app.grab(QStringLiteral("list-%1").arg(width));
        QVERIFY(!image.isNull());
        // Every row fits the width: the name and the time are both on screen.
        QQuickItem *time = findIn(tile(QStringLiteral("t-1")), QStringLiteral("dialogTime"));
        QVERIFY(time);
        QVERIFY(time->mapToScene(QPointF(time->width(), 0)).x() <= width);
        m_app.resize(420, 760);
    }
};

QTEST_MAIN(TstXvfbMessengerView)
#include "tst_xvfb_messenger_view.moc"
