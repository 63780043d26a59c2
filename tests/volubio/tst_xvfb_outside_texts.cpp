// Texts that come from outside (customers' names and messages, colleagues' and departments'
// names, the project's reply templates, the visitors' pages, campaigns, browsers and systems,
// the CRM's names and organisations) in the running application on a real X server: every
// view shows markup in them as the characters it is made of, tooltips included, and loads
// nothing it names. Each text carries a picture on a local listener and a bold tag; the views
// are opened, their names hovered until the tooltips show, and the listener must see no
// connection at all.

#include "bloc/contact_book/contact_book_bloc.h"
#include "bloc/inside_info/inside_info_args.h"
#include "bloc/inside_info/inside_info_routes.h"
#include "bloc/messenger/messenger_bloc.h"
#include "bloc/provider/app_context.h"
#include "models/inside_info/inside_info.h"
#include "repositories/user_repository.h"
#include "support/main_page_window.h"
#include "support/quick_items.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <functional>

using namespace qv;
using namespace qv::test;

namespace {

// Drives one application window through its views with prepared service answers and watches a
// local listener for connections. initTestCase() starts the listener and then the application;
// init() returns to the main page before each row and empties m_fetched. markupStaysText() picks
// one view method per row, which sets its answers, opens the view, waits until the text arrives
// and hovers it. What reaches the listener lands in m_fetched, which must still be empty at the
// end of the row. The bold tag doubles as the mark by which a view method knows that an outside
// text has arrived with its markup unchanged.
const char *kBold = "<b>bold</b>";

// Builds the event that brings one new message into an open chat. The event's name stands beside
// its payload, and the message sits in a list of one, which Json::array keeps a list.
QByteArray liveMessage(const QString &dialogId, const QString &text)
{
    const Json frame { { "event", "message_from_vesk" },
        { "text",
            { { "dialog_id", dialogId.toStdString() }, { "client", "Eve" },
                { "lastMessage",
                    Json::array({ { { "message_id", "hostile-1" }, { "text", text.toStdString() },
                        { "system", false }, { "direction", 1 }, { "dialog_session_id", "" },
                        { "timestamp",
                            { { "date", "2026-12-15 10:00:00.000000" }, { "timezone_type", 3 },
                                { "timezone", "UTC" } } } } }) } } } };
    return QByteArray::fromStdString(frame.dump());
}

} // namespace

class TstXvfbOutsideTexts : public QObject
{
    Q_OBJECT

private:
    // One window serves all rows, because opening the application is slow work to repeat. A row
    // must therefore leave nothing behind that init() does not undo.
    MainPageWindow m_app { QStringLiteral("outside-texts") };
    // Its port goes into every outside text, so it has to listen before hostile() is first called.
    QTcpServer m_listener;
    // Holds "connection" for each connection accepted and the first line of each request read.
    QStringList m_fetched;

    /// A text from outside: a picture on the listener (named after the place it is shown in)
    /// and a bold tag around a word.
    QString hostile(const QString &where) const
    {
        // The port is filled in first, then the place and the tag in one call, so a percent sign
        // in the place could not be taken for the next marker. With the place "chatName" the
        // picture is /chatName.png, so a request names the view that made it.
        return QStringLiteral("Eve <img src=\"http://127.0.0.1:%1/%2.png\" width=\"40\" height=\"40\"> %3")
            .arg(m_listener.serverPort())
            .arg(where, QString::fromLatin1(kBold));
    }

    // Reaches the bloc through a property of the page that holds it. It gives null while the page
    // is absent, which lets callers wait for it with QTRY_VERIFY.
    MessengerBloc *messenger() const
    {
        QQuickItem *page = findItem(m_app.window()->contentItem(), QStringLiteral("corePage"), false);
        return page ? qobject_cast<MessengerBloc *>(page->property("messengerBloc").value<QObject *>())
                    : nullptr;
    }

    // Null until the contact book's tab exists, so it also serves as the sign that the page has
    // opened.
    ContactBookBloc *contactBook() const
    {
        QQuickItem *tab = m_app.item(QStringLiteral("tabContactBook"));
        return tab ? qobject_cast<ContactBookBloc *>(tab->property("contactBookBloc").value<QObject *>())
                   : nullptr;
    }

    // The prepared records carry the current user's id as their project id. The application must
    // be open, since the user comes from its repository.
    qint64 projectId() { return m_app.environment().context->repository<UserRepository>()->getUser()->id(); }

    /// Rests the mouse on the item long enough for its tooltip to show and for a picture its
    /// text names to be asked for.
    void hover(QQuickItem *item)
    {
        // A failed QVERIFY leaves only this helper and not its caller; the failure is still
        // recorded for the running row.
        QVERIFY(item);
        // A page still rising would carry the item away from under the pointer.
        QVERIFY(m_app.settle());
        // A quarter of the width in and half the height down, in window coordinates: for an item
        // of 200 by 20 that is 50 and 10 from its corner. A short text in a wide item is still met
        // near its start.
        const QPoint at = item->mapToScene(QPointF(item->width() / 4, item->height() / 2)).toPoint();
        // Two moves three pixels apart make sure the pointer really changes place, even if it
        // already rested on the target point.
        QTest::mouseMove(m_app.window(), at - QPoint(3, 0));
        QTest::mouseMove(m_app.window(), at);
        QTest::qWait(1400);
    }

    /// Whether a tooltip shows now (the popups are drawn in the window's overlay).
    bool toolTipShown() const
    {
        // A std::function is used because the lambda has to call itself for the children.
        std::function<bool(QQuickItem *)> walk = [&](QQuickItem *at) {
            for (QQuickItem *child : at->childItems()) {
                // A popup is not an item and cannot be met in this walk. It is recognised as the
                // QObject parent of the item drawn for it, by class name, which needs no private
                // Qt header.
                if (child->isVisible() && child->parent() && child->parent()->inherits("QQuickToolTip"))
                    return true;
                if (walk(child))
                    return true;
            }
            return false;
        };
        return walk(m_app.window()->contentItem());
    }

    // Reads the string the view was given, so a text that was escaped or stripped on its way does
    // not match. A null item counts as not shown, which lets callers poll for items that do not
    // exist yet. That the string is also drawn as plain characters is what the listener answers.
    bool shows(QQuickItem *item, const QString &text) const
    {
        return item && item->property("text").toString().contains(text);
    }

    // Leaves the window on the dialogue list with both prepared dialogues in it, which
    // dialogueChat() relies on to open one of them.
    void dialogueList()
    {
        // A dialogue from a manager has direction "0" and the colleague's name as the one who
        // transferred it; otherwise the direction is "1" and that field is null. So d-1003 puts
        // one more outside text into the list than d-1001.
        const auto dialog = [this](const char *id, bool fromManager) {
            return Json { { "id", id }, { "external_chat_id", std::string("ext-") + id }, { "userName", "" },
                { "integrationName", "telegram" }, { "googleClientId", std::string("GA1.1.") + id },
                { "fio", hostile(QStringLiteral("listName")).toStdString() }, { "phone", "" },
                { "lastMessage", hostile(QStringLiteral("listMessage")).toStdString() },
                { "lastMessageMediaType", nullptr }, { "direction", fromManager ? "0" : "1" },
                { "transferredByFio",
                    fromManager ? Json(hostile(QStringLiteral("listColleague")).toStdString())
                                : Json(nullptr) },
                { "lastMessageTime", QDateTime::currentSecsSinceEpoch() }, { "unreadCount", 1 } };
        };
        QVERIFY(m_app.service().setFault(QStringLiteral("getOpenedDialogsByManager"),
            Json { { "result", Json::array({ dialog("d-1001", false), dialog("d-1003", true) }) } }));
        QVERIFY(m_app.click(QStringLiteral("navItem0")));
        // The loop below calls load() through this pointer, so it must not be null by then.
        QTRY_VERIFY(messenger());
        QVERIFY(QTest::qWaitFor(
            [this] {
                QQuickItem *tile = m_app.item(QStringLiteral("messengerTile_d-1003"));
                if (tile
                    && shows(findItem(tile, QStringLiteral("dialogName"), true), QString::fromLatin1(kBold)))
                    return true;
                // The list may have been filled before the prepared answer was set, so it is read
                // again every 300 ms, for up to 20 seconds, until the outside name appears.
                messenger()->load();
                QTest::qWait(300);
                return false;
            },
            20000));
        // Looked up again after the wait, since a reload may have replaced the tiles.
        QQuickItem *tile = m_app.item(QStringLiteral("messengerTile_d-1003"));
        hover(findItem(tile, QStringLiteral("dialogName"), true));
        hover(findItem(tile, QStringLiteral("dialogLastMessage"), true));
        m_app.grab(QStringLiteral("dialogue-list"));
    }

    // Goes through the dialogue list first, then opens a chat with an outside name, message and
    // file name. With templates set it goes on to the reply templates, which are reached from
    // inside a chat.
    void dialogueChat(bool templates)
    {
        dialogueList();
        // A failed check in dialogueList() returns only from there, so without this test the
        // method would go on with no list to click.
        if (QTest::currentTestFailed())
            return;
        // The dialogue as the chat reads it: the client's name, a message and a file's name.
        const auto message = [](const char *id, const QString &text, Json media) {
            Json json { { "message_id", id }, { "text", text.toStdString() }, { "system", false },
                { "auto_closed", false },
                { "timestamp",
                    { { "date", "2026-12-15 10:00:00.000000" }, { "timezone_type", 3 },
                        { "timezone", "UTC" } } },
                { "direction", "1" }, { "error", nullptr }, { "dialog_session_id", "s-d-1001" } };
            // The media key is left out altogether for a plain text message instead of being sent
            // as null.
            if (!media.is_null())
                json["media"] = Json::array({ std::move(media) });
            return json;
        };
        const Json file { { "id", "m-hostile-1" },
            { "file_name", hostile(QStringLiteral("fileName")).toStdString() }, { "file_type", "file" },
            { "mime_type", "application/pdf" }, { "size", 1200 }, { "status", 1 }, { "thumbnail", false } };
        // One message carries text and the other only the file, so the message body and the file's
        // name are tested apart. The client id is the external id that the list gave to d-1001.
        const Json history {
            { "messages",
                Json::array({ message("9002", hostile(QStringLiteral("chatMessage")), nullptr),
                    message("9001", QString(), file) }) },
            { "client", "ext-d-1001" }, { "fio", hostile(QStringLiteral("chatName")).toStdString() },
            { "phone", "" }, { "smsNumber", nullptr }, { "needIntroduce", false }, { "isLastMessages", true }
        };
        QVERIFY(m_app.service().setFault(
            QStringLiteral("getClientHistoryMessages"), Json { { "result", history } }));
        // The history answer has to be set before this click, because opening the chat reads it.
        QVERIFY(m_app.click(QStringLiteral("messengerTile_d-1001")));
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("dialogActionsButton")), 20000);
        // The button above shows that the chat is open; the title may still change when the
        // history arrives, so it is waited for separately.
        QTRY_VERIFY(shows(m_app.item(QStringLiteral("dialogNameShown")), QString::fromLatin1(kBold)));
        hover(m_app.item(QStringLiteral("dialogNameShown")));
        m_app.grab(QStringLiteral("chat-title"));
        // If no tooltip appeared, an untouched listener would say nothing about how tooltips treat
        // markup.
        QVERIFY(toolTipShown());
        m_app.grab(QStringLiteral("chat-title"));
        // This message comes as an event into the open chat, another way in than the history read
        // when the chat opened.
        QCOMPARE(
            m_app.service().sendEvent(QStringLiteral("chat"),
                parseJson(liveMessage(QStringLiteral("d-1001"), hostile(QStringLiteral("liveMessage"))))),
            1);
        // Gives the new message time to be drawn, and a picture in it time to be asked for, before
        // the pointer moves on.
        QTest::qWait(1000);
        hover(m_app.item(QStringLiteral("mediaFile")));
        m_app.grab(QStringLiteral("chat-message"));
        if (!templates)
            return;
        // Both the template's name and its text come from outside. The text's language also stands
        // in languagesList, so the two parts of the answer agree.
        const Json answer { { "templates",
                                Json::array({ { { "id", "t-1" },
                                    { "name", hostile(QStringLiteral("templateName")).toStdString() },
                                    { "texts",
                                        Json::array({ { { "language", "en" },
                                            { "text", hostile(QStringLiteral("templateText")).toStdString() },
                                            { "default", true } } }) } } }) },
            { "languagesList", Json::array({ "en" }) } };
        QVERIFY(
            m_app.service().setFault(QStringLiteral("getProjectTemplates"), Json { { "result", answer } }));
        QVERIFY(m_app.click(QStringLiteral("attachButton")));
        QTRY_VERIFY(m_app.item(QStringLiteral("attachSource2")));
        // The entry can be found while the menu is still opening; the pause lets it come to rest
        // before the click.
        QTest::qWait(300);
        QVERIFY(m_app.click(QStringLiteral("attachSource2")));
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("templateText")), 20000);
        hover(m_app.item(QStringLiteral("templateText")));
        m_app.grab(QStringLiteral("templates"));
    }

    // Makes the answer for one client with an outside name and the given phone. It serves both the
    // SMS chat, where the phone must equal the one the chat is opened with, and the contact book's
    // list of clients.
    Json clientCards(const QString &where, const QString &phone)
    {
        const Json card { { "@id", "/contacts/7001" }, { "@type", "Contact" }, { "id", 7001 },
            { "projectId", projectId() }, { "fullName", hostile(where).toStdString() },
            { "contactLink", nullptr }, { "leadLink", nullptr }, { "dealLink", nullptr },
            { "responsible", nullptr }, { "externalId", nullptr }, { "leadId", nullptr },
            { "staffId", nullptr }, { "googleClientId", nullptr }, { "origin", "manual" },
            { "syncedAt", nullptr },
            { "contactDirections",
                Json::array(
                    { { { "@id", "/contact_directions/1" }, { "@type", "ContactDirections" }, { "id", 1 },
                        { "type", "phone" }, { "name", "work" }, { "value", phone.toStdString() } } }) },
            { "organizations", Json::array() }, { "photo", nullptr }, { "isImportedFromPhone", false } };
        // The card is wrapped as a collection, and the total of 1 matches its single member.
        const Json answer { { "@context", "/contexts/Contact" }, { "@id", "/contacts" },
            { "@type", "hydra:Collection" }, { "hydra:member", Json::array({ card }) },
            { "hydra:totalItems", 1 },
            { "hydra:view", { { "@id", "/contacts?page=1" }, { "@type", "hydra:PartialCollectionView" } } } };
        // The body travels as ready text with its own status and content type, unlike the answers
        // elsewhere that give only a "result".
        return Json { { "httpStatus", 200 }, { "rawBody", answer.dump() },
            { "contentType", "application/ld+json; charset=utf-8" } };
    }

    void smsChat()
    {
        // The mini-CRM's card names the client where the project has no CRM of its own.
        m_app.setCrmIntegration(false);
        // Runs on every way out, including a failed check. The window is shared, so later rows
        // would otherwise run with the CRM switched off.
        const auto restore = qScopeGuard([this] { m_app.setCrmIntegration(true); });
        QVERIFY(m_app.service().setFault(QStringLiteral("GET /minicrm/contacts"),
            clientCards(QStringLiteral("smsName"), QStringLiteral("+380441230099"))));
        // Opens the chat directly by phone. The number equals the one on the prepared card, which
        // is how the client's outside name comes to be shown.
        m_app.navigator()->push(QStringLiteral("SMSMessengerDialogChatView"),
            { { QStringLiteral("phone"), QStringLiteral("+380441230099") } });
        QTRY_VERIFY_WITH_TIMEOUT(
            shows(m_app.item(QStringLiteral("smsChatClientName")), QString::fromLatin1(kBold)), 20000);
        hover(m_app.item(QStringLiteral("smsChatClientName")));
        // The tooltip has to be up for the listener's silence to cover it as well as the title.
        QVERIFY(toolTipShown());
        m_app.grab(QStringLiteral("sms-title"));
    }

    // Prepares all three lists whichever tab is asked for, since the whole book is read at once.
    // The tab's name then decides which list is opened and checked.
    void contactBookTabs(const QString &tab)
    {
        QVERIFY(m_app.service().setFault(QStringLiteral("GET /minicrm/contacts"),
            clientCards(QStringLiteral("clientName"), QStringLiteral("+380441230055"))));
        // The answer is an object keyed by employee and not a list. The employee belongs to
        // department "1", which is prepared just below.
        Json staff = Json::object();
        staff["s5003"] = { { "staffId", "5003" }, { "status", true },
            { "fio", hostile(QStringLiteral("employeeName")).toStdString() },
            { "email", "eve@demo.quorvanta.test" }, { "veskId", "vesk-5003" }, { "extensionNumber", "1004" },
            { "directions",
                { { "main", Json::array({ { { "type", "sip" }, { "direction", "1004" } } }) },
                    { "additional", Json::array() } } },
            { "departments", Json::array({ "1" }) }, { "statusData", nullptr } };
        QVERIFY(
            m_app.service().setFault(QStringLiteral("getProjectStaffList"), Json { { "result", staff } }));
        // Here the project id is text, while the client card carries it as a number.
        QVERIFY(m_app.service().setFault(QStringLiteral("getDepartments"),
            Json { { "result",
                Json::array({ { { "id", "1" },
                    { "name", hostile(QStringLiteral("departmentName")).toStdString() },
                    { "project_id", std::to_string(projectId()) }, { "extension_number", "200" } } }) } }));
        QVERIFY(m_app.click(QStringLiteral("navItem4")));
        QTRY_VERIFY(contactBook());
        // A search reads the whole book afresh.
        contactBook()->search(QString());
        // Each tab shows its names under an object name of its own. Any value other than the first
        // two counts as departments.
        const QString name = tab == u"clientsTab" ? QStringLiteral("clientName")
            : tab == u"employeesTab"              ? QStringLiteral("employeeName")
                                                  : QStringLiteral("departmentName");
        QVERIFY(m_app.click(tab));
        QTRY_VERIFY_WITH_TIMEOUT(shows(m_app.item(name), QString::fromLatin1(kBold)), 20000);
        hover(m_app.item(name));
        m_app.grab(tab);
        // Only colleagues appear a second time, in the sheet for handing a dialogue over.
        if (tab != u"employeesTab")
            return;
        m_app.navigator()->showSheet(QStringLiteral("ContactBookTransferDialogSheet"),
            { { QStringLiteral("dialogId"), QStringLiteral("d-1001") } });
        QTRY_VERIFY(m_app.item(QStringLiteral("contactBookTransferDialogSheet")));
        // The tab behind the sheet has items called employeeName too, so the search is limited to
        // the sheet.
        QQuickItem *sheet = m_app.item(QStringLiteral("contactBookTransferDialogSheet"));
        QTRY_VERIFY_WITH_TIMEOUT(
            shows(findItem(sheet, QStringLiteral("employeeName"), true), QString::fromLatin1(kBold)), 20000);
        hover(findItem(sheet, QStringLiteral("employeeName"), true));
        m_app.grab(QStringLiteral("transfer-sheet"));
    }

    /// The CRM's answer for a caller: a name and an organisation from outside.
    Json crmCaller()
    {
        const Json organization { { "@type", "Organization" }, { "@id", "/organizations/31" }, { "id", 31 },
            { "projectId", projectId() },
            { "name", hostile(QStringLiteral("crmOrganization")).toStdString() }, { "deleted", false },
            { "externalId", nullptr }, { "origin", nullptr } };
        // The last name is empty, so the outside text in firstName is the whole name. The same
        // answer serves the caller information page and the call page.
        return Json { { "result",
            { { "id", 5 }, { "firstName", hostile(QStringLiteral("crmName")).toStdString() },
                { "lastName", "" }, { "contact", "https://crm.demo.quorvanta.test/contact/5" },
                { "deal", "" }, { "lead", "" }, { "integrationIsActive", true }, { "crmDataIsPresent", true },
                { "organizations", Json::array({ organization }) } } } };
    }

    /// The visitor insight of a caller: pages, campaign terms, browser, system and device, each
    /// as a visitor's browser (or a link's query) may set it.
    Json visitorInsight()
    {
        // Times are counted back from the present, so the visit always looks recent: the page was
        // read five minutes ago and the top page an hour ago.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // The insight is built from the model's own types and written out by toJson(), so its keys
        // are those the model uses and need not be repeated here by hand.
        SessionData::Fields page;
        page.date = now - 300;
        page.title = hostile(QStringLiteral("sessionPageTitle"));
        page.time = 95;
        page.type = QStringLiteral("pageview");
        page.path = hostile(QStringLiteral("sessionPagePath"));
        SummarySession::Fields summary;
        summary.browser = hostile(QStringLiteral("browser"));
        summary.dateOfSession = now - 300;
        summary.device = hostile(QStringLiteral("device"));
        summary.operatingSystem = hostile(QStringLiteral("system"));
        summary.city = hostile(QStringLiteral("city"));
        // The country stays an ordinary code; the texts around it carry the markup.
        summary.countryIso = QStringLiteral("DE");
        UTMSession::Fields utm;
        utm.campaign = hostile(QStringLiteral("sessionCampaign"));
        utm.medium = hostile(QStringLiteral("sessionMedium"));
        utm.source = hostile(QStringLiteral("sessionSource"));
        utm.term = hostile(QStringLiteral("sessionTerm"));
        const Session visit({ SessionData(page) }, SummarySession(summary), UTMSession(utm));
        PageView::Fields top;
        top.count = 7;
        top.lastIner = now - 3600;
        top.path = hostile(QStringLiteral("topPagePath"));
        top.time = 240;
        top.title = hostile(QStringLiteral("topPageTitle"));
        InsideInfo::Fields info;
        info.device = hostile(QStringLiteral("device"));
        info.browser = hostile(QStringLiteral("browser"));
        info.city = hostile(QStringLiteral("city"));
        info.countryIso = QStringLiteral("DE");
        info.source = hostile(QStringLiteral("utmSource"));
        info.medium = hostile(QStringLiteral("utmMedium"));
        info.campaign = hostile(QStringLiteral("utmCampaign"));
        info.term = hostile(QStringLiteral("utmTerm"));
        info.referral = hostile(QStringLiteral("utmReferral"));
        info.operatingSystem = hostile(QStringLiteral("system"));
        info.sessionsForPeriod = 3;
        info.forPeriodCalls = 2;
        info.topPageviews = { PageView(top) };
        info.allSessions = { visit };
        // Wrapped in "result" like the other prepared service answers.
        return Json { { "result", InsideInfo(info).toJson() } };
    }

    /// The caller information page: the CRM panel and the visitor insight with its cells,
    /// its links and the visitor's browser, system and device pictures.
    void callerInformation()
    {
        // Both answers must be in place before the page is opened below, because one page shows
        // the two of them.
        QVERIFY(m_app.service().setFault(QStringLiteral("getCallerDataFromCRM"), crmCaller()));
        QVERIFY(m_app.service().setFault(QStringLiteral("getQevOstrelData"), visitorInsight()));
        openInsideInfo(
            *m_app.navigator(), InsideInfoArgs(QStringLiteral("88"), QStringLiteral("+380441230007")));
        // The cells draw at once: no pointer needs to rest anywhere for a picture to be asked for.
        const auto cellsShowTheMarkup = [this] {
            // Many cells share this object name, so all that are shown are searched and one with
            // the bold tag is enough.
            for (QQuickItem *cell :
                findShownItems(m_app.window()->contentItem(), QStringLiteral("twoColumnsValue"))) {
                if (shows(cell, QString::fromLatin1(kBold)))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(cellsShowTheMarkup(), 20000);
        QTest::qWait(800);
        m_app.grab(QStringLiteral("caller-information"));
        // Checked before the first hover, so that a picture fetched by merely drawing the page is
        // told apart from one fetched by a tooltip.
        QVERIFY2(m_fetched.isEmpty(), qPrintable(m_fetched.join(QStringLiteral("; "))));
        hover(m_app.item(QStringLiteral("qevLastPageLink")));
        hover(m_app.item(QStringLiteral("qevTopPageLink")));
        // There may be several such pictures, for browser, system and device, and each is hovered
        // in turn.
        for (QQuickItem *picture :
            findShownItems(m_app.window()->contentItem(), QStringLiteral("visitorDevicePicture")))
            hover(picture);
        m_app.grab(QStringLiteral("caller-information-hovered"));
    }

    /// Visitors on the site: the visitor's name and the page being read, its link hovered.
    void visitorsOnTheSite()
    {
        // Visitors are an object keyed by visitor id, here with a single entry.
        Json visitors = Json::object();
        visitors["v-77"] = { { "fio", hostile(QStringLiteral("visitorName")).toStdString() },
            { "userfield", "+380441230077" }, { "pages", "2" },
            { "current_page", hostile(QStringLiteral("visitorPage")).toStdString() },
            { "calldate", "1700000000" }, { "client_id", "77" }, { "session_duration", 120 },
            { "qvrtaContactId", nullptr } };
        // The reply is given whole as text, envelope included, instead of as a bare result.
        QVERIFY(m_app.service().setFault(QStringLiteral("getRealtimeUsers"),
            Json { { "rawBody",
                Json { { "jsonrpc", "2.0" }, { "id", "1" }, { "result", visitors } }.dump() } }));
        // The list read at the main page's start stays fresh for 5 s.
        QTest::qWait(5200);
        // Opened only after the prepared answer is set and the earlier list has grown old, so the
        // page has to read again.
        QVERIFY(m_app.click(QStringLiteral("navItem3")));
        QTRY_VERIFY_WITH_TIMEOUT(
            shows(m_app.item(QStringLiteral("visitorTitle")), QString::fromLatin1(kBold)), 20000);
        hover(m_app.item(QStringLiteral("visitorPage")));
        // The link's tooltip shows the page's address, itself an outside text, so it must really
        // have appeared.
        QVERIFY(toolTipShown());
        m_app.grab(QStringLiteral("visitors-on-site"));
    }

    /// The call page of a caller the CRM knows: the name, and the organisations' tooltip.
    void callPageOfACrmCaller()
    {
        m_app.turnOffWrapUpTime();
        QVERIFY(m_app.service().setFault(QStringLiteral("getCallerDataFromCRM"), crmCaller()));
        // The call may be destroyed while the page is still open; the QPointer then turns null and
        // the guard below does not touch it.
        QPointer<FakeSipCall> call
            = m_app.incoming(QStringLiteral("outside-1"), QStringLiteral("380501234599"));
        // Ends the call on every way out, failed checks included, and waits up to ten seconds
        // until only the main page is left. Otherwise the call page would stay open into the next
        // row.
        const auto hangUp = qScopeGuard([&] {
            if (call)
                call->emitReport(SipCallEvent::ended, 200, SipOriginator::remote);
            QTRY_COMPARE_WITH_TIMEOUT(m_app.navigator()->depth(), 1, 10000);
        });
        // Matches the word the outside text begins with, not the bold tag as in the other views.
        QTRY_VERIFY_WITH_TIMEOUT(
            shows(m_app.item(QStringLiteral("callOrganizations")), QStringLiteral("Eve")), 20000);
        hover(m_app.item(QStringLiteral("callOrganizations")));
        QVERIFY(toolTipShown());
        m_app.grab(QStringLiteral("call-page-crm-caller"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_listener.listen(QHostAddress::LocalHost, 0));
        connect(&m_listener, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so they are taken until none
            // is left.
            while (QTcpSocket *socket = m_listener.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Keeps only the first line, such as "GET /chatName.png HTTP/1.1", which names
                    // the place the picture was shown in. Trimming removes the carriage return.
                    m_fetched << QString::fromLatin1(socket->readAll().split('\n').value(0)).trimmed();
                    socket->disconnectFromHost();
                });
                // The socket belongs to the listener and would otherwise live as long as it does.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                // Noted as soon as the connection is taken, so one that never sends a request
                // counts as well.
                m_fetched << QStringLiteral("connection");
            }
        });
        // Opened after the listener is up, so no view can show an outside text while nobody is
        // listening.
        QVERIFY2(m_app.open(), qPrintable(m_app.errorText()));
        m_app.resize(420, 760);
    }

    void cleanupTestCase() { m_app.close(); }

    void init()
    {
        // Leaving the old view comes first and clearing m_fetched last, so that a request made
        // while the window returns is not charged to the next row.
        QVERIFY(m_app.backToMainPage());
        QVERIFY(m_app.service().reset());
        m_fetched.clear();
    }

    // Each row opens views that show the outside texts and hovers them; the listener stays
    // untouched and the names read as they were written.
    void markupStaysText_data()
    {
        // The value names the branch to take in markupStaysText(); for the contact book it is the
        // object name of the tab itself.
        QTest::addColumn<QString>("views");
        QTest::newRow("dialogue list") << "dialogueList";
        QTest::newRow("dialogue chat: title, tooltip, message") << "dialogueChat";
        QTest::newRow("reply templates") << "templates";
        QTest::newRow("SMS chat: title, tooltip") << "smsChat";
        QTest::newRow("contact book: clients") << "clientsTab";
        QTest::newRow("contact book: colleagues, transfer sheet") << "employeesTab";
        QTest::newRow("contact book: departments") << "departmentsTab";
        QTest::newRow("caller information: CRM, visitor cells, links, browser") << "callerInformation";
        QTest::newRow("visitors on the site: name, page link") << "visitorsOnTheSite";
        QTest::newRow("call page: CRM name, organisations tooltip") << "callPage";
    }

    void markupStaysText()
    {
        QFETCH(QString, views);
        // A value that matches no branch ends up in contactBookTabs() and is clicked as a tab, so
        // a new kind of view needs a branch of its own.
        if (views == u"dialogueList")
            dialogueList();
        else if (views == u"dialogueChat")
            dialogueChat(false);
        else if (views == u"templates")
            dialogueChat(true);
        else if (views == u"smsChat")
            smsChat();
        else if (views == u"callerInformation")
            callerInformation();
        else if (views == u"visitorsOnTheSite")
            visitorsOnTheSite();
        else if (views == u"callPage")
            callPageOfACrmCaller();
        else
            contactBookTabs(views);
        // Checks that fail inside a view method leave only that method, so the row has to stop
        // here by itself.
        if (QTest::currentTestFailed())
            return;
        // Leaves time for a request that is still on its way when the view method returns.
        QTest::qWait(500);
        // On failure the message lists what was asked for, and the picture's name tells which text
        // was taken as markup.
        QVERIFY2(m_fetched.isEmpty(), qPrintable(m_fetched.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(TstXvfbOutsideTexts)
#include "tst_xvfb_outside_texts.moc"
