// The client form and the client's page as the agent uses them, in the running application on
// a real X server against the local mini-CRM: a create form checks each entry as it is typed
// and keeps "Save contact" off until every entry is valid, then posts the card and closes; an
// edit form whose row was deleted through the row's menu sends the card without it; the
// client's page deletes the card through its menu and closes, or stays when the mini-CRM
// refuses.

#include "app/app_routes.h"
#include "bloc/contact_page/contact_page_args.h"
#include "bloc/contact_page/contact_page_routes.h"
#include "bloc/contact_page_client_action/contact_page_args.h"
#include "bloc/contact_page_client_action/contact_page_client_action_routes.h"
#include "support/domain_api_support.h"
#include "support/main_page_window.h"
#include "support/quick_items.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int kWait = 30000;

Json bodyOf(const Json &request)
{
    return Json::parse(request["body"].get<std::string>());
}

} // namespace

class TstXvfbClientForm : public QObject
{
    Q_OBJECT

    MainPageWindow m_app { QStringLiteral("client-form") };

    QStringList routes() const { return m_app.navigator()->names(); }

    QList<QQuickItem *> shown(const QString &name) const
    {
        return findShownItems(m_app.window()->contentItem(), name);
    }

    bool click(QQuickItem *target) const
    {
        if (!target)
            return false;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_app.window(), Qt::LeftButton, {}, centre.toPoint());
        return true;
    }

    /// Types into the field that has the keyboard focus, a key at a time, as the agent does.
    void type(const QString &text) const
    {
        for (const QChar c : text)
            QTest::keyClick(m_app.window(), c.toLatin1());
    }

    bool saveEnabled() const
    {
        QQuickItem *save = shown(QStringLiteral("saveContactButton")).value(0);
        return save && save->isEnabled();
    }

    /// The requests with this verb under the mini-CRM's contacts.
    Json requestsWith(const char *verb)
    {
        Json out = Json::array();
        for (const Json &request : requestsUnder(m_app.service(), QStringLiteral("/minicrm/contacts"))) {
            if (request["method"].get<std::string>() == verb)
                out.push_back(request);
        }
        return out;
    }

    void openForm(const ContactPageClientActionArgs &args)
    {
        openContactPageClientAction(*m_app.navigator(), args);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("fullNameField")).isEmpty(), kWait);
        m_app.settle();
        QTest::qWait(300); // the page's arrival
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_app.open(), qPrintable(m_app.errorText())); }

    void cleanupTestCase() { m_app.close(); }

    void cleanup()
    {
        QVERIFY(m_app.backToMainPage());
        QVERIFY(m_app.service().reset());
    }

    void createFormChecksAsTyped()
    {
        const Client templ = Client::newClientFromTemplate(
            ClientContact::newContact(ClientContactType::phone, QStringLiteral("+380509876543")), QString(),
            std::nullopt, 101);
        openForm(ContactPageClientActionArgs::create(false, true, nullptr, templ));
        QVERIFY(!saveEnabled()); // opened with the button off and no name yet

        QVERIFY(click(shown(QStringLiteral("fullNameField")).value(0)));
        type(QStringLiteral("Olga Nova"));
        QTRY_VERIFY_WITH_TIMEOUT(saveEnabled(), kWait);

        // A new e-mail row: the button stays off until it holds a valid address.
        const QList<QQuickItem *> adders = shown(QStringLiteral("addRowButton"));
        QCOMPARE(adders.size(), 3);
        QVERIFY(click(adders[1]));
        QTRY_COMPARE_WITH_TIMEOUT(shown(QStringLiteral("contactRow")).size(), 2, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!saveEnabled(), kWait);
        // The new row has the keyboard: every character typed lands in it.
        const auto emailRow = [this]() -> QString {
            QQuickItem *row = shown(QStringLiteral("contactRow")).value(1);
            if (!row)
                return QString();
            return row->property("text").toString() + QLatin1Char('|')
                + row->property("errorText").toString();
        };
        type(QStringLiteral("olga@nova"));
        QTRY_COMPARE_WITH_TIMEOUT(emailRow(), QStringLiteral("olga@nova|Value is too short"), kWait);
        type(QStringLiteral(".test"));
        QTRY_COMPARE_WITH_TIMEOUT(emailRow(), QStringLiteral("olga@nova.test|"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(saveEnabled(), kWait);

        // An emptied name turns the button off again.
        QVERIFY(click(shown(QStringLiteral("fullNameField")).value(0)));
        QTest::keyClick(m_app.window(), Qt::Key_End);
        for (int i = 0; i < 9; ++i)
            QTest::keyClick(m_app.window(), Qt::Key_Backspace);
        QTRY_VERIFY_WITH_TIMEOUT(!saveEnabled(), kWait);
        type(QStringLiteral("Olga Nova"));
        QTRY_VERIFY_WITH_TIMEOUT(saveEnabled(), kWait);

        QVERIFY(click(shown(QStringLiteral("saveContactButton")).value(0)));
        QTRY_COMPARE_WITH_TIMEOUT(routes(), QStringList { AppRoutes::core }, kWait);
        const Json posts = requestsWith("POST");
        QCOMPARE(int(posts.size()), 1);
        const Json body = bodyOf(posts[0]);
        QCOMPARE(body["fullName"].get<std::string>(), "Olga Nova");
        QCOMPARE(int(body["contactDirections"].size()), 2);
        QCOMPARE(body["contactDirections"][0]["value"].get<std::string>(), "+380509876543");
        QCOMPARE(body["contactDirections"][1]["value"].get<std::string>(), "olga@nova.test");
        QCOMPARE(body["contactDirections"][1]["type"].get<std::string>(), "email");
    }

    void editFormSendsTheCardWithoutADeletedRow()
    {
        openForm(ContactPageClientActionArgs::edit(false, false, nullptr, 1001));
        // The seeded card: a phone, an e-mail address and a messenger link.
        QTRY_COMPARE_WITH_TIMEOUT(shown(QStringLiteral("contactRow")).size(), 3, kWait);
        QVERIFY(click(shown(QStringLiteral("rowMenuButton")).value(1)));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("deleteRowItem")).isEmpty(), 5000);
        QTest::qWait(300); // the menu's opening transition
        QVERIFY(click(shown(QStringLiteral("deleteRowItem")).value(0)));
        QTRY_COMPARE_WITH_TIMEOUT(shown(QStringLiteral("contactRow")).size(), 2, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(saveEnabled(), kWait);
        QVERIFY(click(shown(QStringLiteral("saveContactButton")).value(0)));
        QTRY_COMPARE_WITH_TIMEOUT(routes(), QStringList { AppRoutes::core }, kWait);
        const Json puts = requestsWith("PUT");
        QCOMPARE(int(puts.size()), 1);
        const Json directions = bodyOf(puts[0])["contactDirections"];
        QCOMPARE(int(directions.size()), 2);
        QVERIFY(directions.dump().find("contact_directions/5002") == std::string::npos); // the e-mail row
    }

    void clientPageDeletesThroughItsMenu_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("deleted") << false;
        QTest::newRow("refused by the mini-CRM") << true;
    }

    void clientPageDeletesThroughItsMenu()
    {
        QFETCH(bool, refused);
        if (refused) {
            QVERIFY(m_app.service().setFault(
                QStringLiteral("DELETE /minicrm/contacts/"), Json { { "httpStatus", 500 } }));
        }
        Client::Fields f;
        f.id = 1001;
        f.fullName = QStringLiteral("Anna Bondar");
        QList<qint64> removed;
        openContactPageClient(*m_app.navigator(), ContactPageClientArgs(Client(f), false), this,
            [&removed](qint64 id) { removed.append(id); });
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("clientMenuButton")).isEmpty(), kWait);
        m_app.settle();
        QTest::qWait(300);
        QVERIFY(click(shown(QStringLiteral("clientMenuButton")).value(0)));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("removeContactItem")).isEmpty(), 5000);
        QTest::qWait(300);
        QVERIFY(click(shown(QStringLiteral("removeContactItem")).value(0)));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("confirmRemoveButton")).isEmpty(), 5000);
        QTest::qWait(300);
        QVERIFY(click(shown(QStringLiteral("confirmRemoveButton")).value(0)));
        QTRY_COMPARE_WITH_TIMEOUT(int(requestsWith("DELETE").size()), 1, kWait);
        if (refused) {
            QTest::qWait(500);
            QCOMPARE(routes().last(), QStringLiteral("ContactPageClientView"));
            QVERIFY(removed.isEmpty());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(routes(), QStringList { AppRoutes::core }, kWait);
            QCOMPARE(removed, QList<qint64> { 1001 });
        }
    }
};

QTEST_MAIN(TstXvfbClientForm)
#include "tst_xvfb_client_form.moc"
