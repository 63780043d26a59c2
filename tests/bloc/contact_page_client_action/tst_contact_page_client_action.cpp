// The client form's controller made by its route, against the local mini-CRM: create, edit
// and add forms, the rows' checks and the save-button rule, what a save sends, reloads, and
// what the form closes after a save.
#include "app/app_routes.h"
#include "bloc/contact_page_client_action/client_card_openers.h"
#include "bloc/contact_page_client_action/contact_page_client_action_bloc.h"
#include "bloc/contact_page_client_action/contact_page_client_action_routes.h"
#include "bloc/provider/app_context.h"
#include "bloc/provider/route_scope.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "repositories/mini_crm_repository.h"
#include "support/demo_sign_in.h"
#include "support/domain_api_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace qv;
using Status = ContactPageClientActionState::Status;

namespace {

constexpr int kWait = 20000;
// The collection itself is where a new card is posted; an existing card is read, changed and
// removed under this path plus its id. Matching by this prefix therefore catches both.
const QString kContacts = QStringLiteral("/minicrm/contacts");

// The service records a request's body as text, so it needs a second parse. Parsing throws on an
// empty body, so pass only requests that carry one, such as a POST or a PUT.
Json bodyOf(const Json &request)
{
    return Json::parse(request["body"].get<std::string>());
}

/// The requests with this verb under the contacts collection.
Json requestsWith(test::LocalServiceFixture &service, const char *verb)
{
    Json out = Json::array();
    for (const Json &request : test::requestsUnder(service, kContacts)) {
        if (request["method"].get<std::string>() == verb)
            out.push_back(request);
    }
    return out;
}

} // namespace

class TestContactPageClientAction : public QObject
{
    Q_OBJECT

    test::LocalServiceFixture m_service;
    test::SignInEnvironment m_env;
    std::unique_ptr<RouteScope> m_scope;

    // Makes the bloc through the route's providers but does not start it: the caller connects its
    // spies first and then calls start(), so that alerts raised during the load are counted.
    ContactPageClientActionBloc *makeBloc()
    {
        m_scope = std::make_unique<RouteScope>(m_env.context.get(), contactPageClientActionRoute().providers);
        return m_scope->get<ContactPageClientActionBloc>();
    }

    // The status alone would not do: after reload() the state may still be the earlier loaded or
    // error one. Asking also that no handler is running keeps that old state from being taken for
    // the result of the new event.
    static bool waitFor(ContactPageClientActionBloc *bloc, Status status)
    {
        return QTest::qWaitFor(
            [&] { return bloc->state().status == status && bloc->runningHandlers() == 0; }, kWait);
    }

    // Arguments for editing a stored card, named by its id only; the form has to read the rest
    // from the service. The tests that look at navigation pass a caller, the others leave it null.
    static ContactPageClientActionArgs editArgs(qint64 id, QObject *caller = nullptr)
    {
        return ContactPageClientActionArgs::edit(false, false, caller, id, QStringLiteral("+380441230000"));
    }

    /// The mini-CRM as another agent reaches it, beside the form under test.
    ClientFormGateway otherAgent()
    {
        // A new user provider over the same storage finds the same signed-in user and token, while
        // the bloc under test learns nothing of what this gateway changes. That is how a card can
        // change behind an open form.
        return ClientFormGateway(std::make_shared<UserDataProvider>(m_env.context->storage()),
            m_env.context->repository<MiniCrmRepository>()->provider());
    }

    /// Stores `count` phones (and nothing else) on the card `id`.
    void givePhones(qint64 id, int count)
    {
        ClientFormGateway gateway = otherAgent();
        QList<TextFieldData> rows;
        for (int i = 0; i < count; ++i) {
            // The index is padded to two digits, so the numbers differ and keep one length: 0
            // gives +380441239900 and 4 gives +380441239904.
            const QString number = QStringLiteral("+3804412399%1").arg(i, 2, 10, QLatin1Char('0'));
            rows.append(
                TextFieldData::fromContact(ClientContact::newContact(ClientContactType::phone, number)));
        }
        const Client saved = test::runTask(gateway.saveClient(rows, id, QStringLiteral("Five Phones")));
        QCOMPARE(saved.contactDirections().phones().size(), count);
    }

    // The template already has a name and one phone, so the form can be saved without any input.
    static ContactPageClientActionArgs createArgs(QObject *caller = nullptr)
    {
        const Client templ = Client::newClientFromTemplate(
            ClientContact::newContact(ClientContactType::phone, QStringLiteral("+380509876543")),
            QStringLiteral("New Client"), std::nullopt, 101);
        return ContactPageClientActionArgs::create(false, false, caller, templ);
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
        test::signInDemoAgent(*m_env.repository);
    }
    // The same order as the set-up in reverse: the scope is closed and destroyed before the
    // environment whose context it was made on.
    void cleanup()
    {
        if (m_scope)
            test::runTask(m_scope->close());
        m_scope.reset();
        m_env.clear();
    }

    void editFormLoadsTheStoredClient()
    {
        auto *bloc = makeBloc();
        QVERIFY(bloc);
        bloc->start(editArgs(1001));
        QVERIFY(waitFor(bloc, Status::loaded));
        QCOMPARE(bloc->state().client->fullName(), QStringLiteral("Anna Bondar"));
        QCOMPARE(bloc->form().fullName, QStringLiteral("Anna Bondar"));
        // Section 0 is the phones' section, and Anna's card stores a single phone. The sections
        // are there by kind, not by content, so later tests can rely on index 0 for the phones.
        QCOMPARE(bloc->form().sections.size(), 3);
        QCOMPARE(bloc->form().sections[0].rows.size(), 1);
        QVERIFY(bloc->saveEnabled());
    }

    // Two client forms open together (each with its own user provider) that both find the
    // mini-CRM token stale share one renewal: one login request, one token stored.
    void twoFormsRenewTheTokenOnce()
    {
        const auto store = std::make_shared<UserDataProvider>(m_env.context->storage());
        Json stale = store->getUser()->toJson();
        // Only the mini-CRM token is taken out of the stored user; the rest of the sign-in stays,
        // so the forms can renew the token instead of failing as signed out.
        stale.erase("miniCrmAccess");
        test::runTask(store->setUser(User::fromJson(stale)));
        // The delay holds the first login open for 300 ms, long enough for the second form to find
        // the token missing as well. With an instant answer the second form could simply read the
        // new token, and the sharing would go untested.
        QVERIFY(m_service.setFault(QStringLiteral("POST /minicrm/login"), Json { { "delayMs", 300 } }));

        std::vector<std::unique_ptr<RouteScope>> forms;
        forms.reserve(2);
        for (int i = 0; i < 2; ++i)
            forms.push_back(
                std::make_unique<RouteScope>(m_env.context.get(), contactPageClientActionRoute().providers));
        // Both forms are started before either is waited for. Waiting inside this loop would let
        // the first finish its renewal before the second begins.
        for (const auto &form : forms)
            form->get<ContactPageClientActionBloc>()->start(editArgs(1001));
        for (const auto &form : forms)
            QVERIFY(waitFor(form->get<ContactPageClientActionBloc>(), Status::loaded));
        QCOMPARE(test::requestsUnder(m_service, QStringLiteral("/minicrm/login")).size(), std::size_t(1));
        QVERIFY(store->getUser()->miniCrmAccess());
        for (const auto &form : forms)
            test::runTask(form->close());
    }

    // Card 1002 stores one phone, so the added number makes two. That is below the limit of five,
    // hence no "full" flag and no alert.
    void addFormAppendsTheNumber()
    {
        auto *bloc = makeBloc();
        QSignalSpy alerts(bloc, &ContactPageClientActionBloc::alert);
        bloc->start(ContactPageClientActionArgs::add(false, false, nullptr, 1002,
            ClientContact::newContact(ClientContactType::phone, QStringLiteral("+380671112233"))));
        QVERIFY(waitFor(bloc, Status::loaded));
        QCOMPARE(bloc->state().client->contactDirections().phones().size(), 2);
        QVERIFY(!bloc->state().isPhonesFull);
        QCOMPARE(alerts.count(), 0);
    }

    // A create form that is reloaded (error page, internet back) starts again from its
    // template: it has no id to read the client by, and must never ask for "/contacts/null".
    void reloadingCreateFormReadsNoClient()
    {
        auto *bloc = makeBloc();
        bloc->start(createArgs());
        QVERIFY(waitFor(bloc, Status::loaded));
        // The two ways to start again are tried one after the other: the reload button's call and
        // the return of the internet.
        bloc->reload();
        QVERIFY(waitFor(bloc, Status::loaded));
        bloc->onInternetOnline();
        QVERIFY(waitFor(bloc, Status::loaded));
        QCOMPARE(bloc->state().client->fullName(), QStringLiteral("New Client"));
        // A read of any path under the contacts collection would show up here, "/contacts/null"
        // included.
        QVERIFY(requestsWith(m_service, "GET").empty());
        QVERIFY(bloc->state().isDisabledSaveBtn); // a reload starts with the button off
    }

    void rowChecks_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "phone"
                               << ""
                               << "Can't be blank";
        QTest::newRow("9-character e-mail") << "email"
                                            << "a@b.co.uk"
                                            << "Value is too short";
        QTest::newRow("10 characters, not an e-mail") << "email"
                                                      << "abcdefghij"
                                                      << "Invalid format";
        QTest::newRow("valid e-mail") << "email"
                                      << "anna@example.org"
                                      << "";
        QTest::newRow("phone with letters") << "phone"
                                            << "+38044abcdefg"
                                            << "Invalid format";
        QTest::newRow("valid phone") << "phone"
                                     << "+380441234567"
                                     << "";
    }

    void rowChecks()
    {
        QFETCH(QString, type);
        QFETCH(QString, text);
        QFETCH(QString, message);
        const ClientContactType kind = type == u"email" ? ClientContactType::email : ClientContactType::phone;
        QCOMPARE(ClientFormFields::check(kind, text), message);
    }

    // Follows the save button through three changes: a new empty row switches it off, a valid text
    // in that row switches it on again, and an empty name switches it off although all rows are
    // valid.
    void addingARowDisablesSaveUntilValid()
    {
        auto *bloc = makeBloc();
        bloc->start(editArgs(1001));
        QVERIFY(waitFor(bloc, Status::loaded));
        bloc->addRow(QStringLiteral("email"));
        QVERIFY(QTest::qWaitFor([&] { return bloc->state().isDisabledSaveBtn; }, kWait));
        // A new row goes to the end of its kind and gets an id before it is ever stored; that id
        // is how the form addresses it. The cast to double is exact for whole numbers up to 2^53.
        const qint64 id = bloc->state().client->contactDirections().emails().last().id();
        bloc->setRowText(double(id), QStringLiteral("anna.bondar@example.org"));
        QVERIFY(QTest::qWaitFor([&] { return bloc->saveEnabled(); }, kWait));
        bloc->setFullName(QString());
        QVERIFY(QTest::qWaitFor([&] { return !bloc->saveEnabled(); }, kWait));
        QCOMPARE(bloc->form().fullNameError, QStringLiteral("Can't be blank"));
    }

    void saveSendsChangedAndNewRowsOnly()
    {
        auto *bloc = makeBloc();
        bloc->start(editArgs(1001));
        QVERIFY(waitFor(bloc, Status::loaded));
        // Copied before the form changes, since its "@id" is needed after the save to recognise
        // the untouched phone in the request.
        const ClientContact stored = bloc->state().client->contactDirections().phones().first();
        bloc->addRow(QStringLiteral("phone"));
        // addRow() takes effect through a handler, so the new row's id can be read only once the
        // state shows two phones.
        QVERIFY(QTest::qWaitFor(
            [&] { return bloc->state().client->contactDirections().phones().size() == 2; }, kWait));
        const qint64 added = bloc->state().client->contactDirections().phones().last().id();
        bloc->setRowText(double(added), QStringLiteral("+380501112233"));
        QVERIFY(QTest::qWaitFor([&] { return bloc->saveEnabled(); }, kWait));
        bloc->save();
        QVERIFY(waitFor(bloc, Status::saved));
        const Json puts = requestsWith(m_service, "PUT");
        QCOMPARE(int(puts.size()), 1);
        QCOMPARE(puts[0]["path"].get<std::string>(), "/minicrm/contacts/1001");
        const Json directions = bodyOf(puts[0])["contactDirections"];
        // The stored phone, the new phone, then the stored e-mail and messenger link.
        QCOMPARE(int(directions.size()), 4);
        QCOMPARE(directions[0], Json({ { "@id", stored.atId()->toStdString() } })); // unchanged: its id only
        QCOMPARE(directions[1]["value"].get<std::string>(), "+380501112233");
        QCOMPARE(directions[1]["type"].get<std::string>(), "phone");
        // After the save the form shows the stored card again: still two phones, so the new one is
        // neither lost nor doubled.
        QCOMPARE(bloc->state().client->contactDirections().phones().size(), 2);
    }

    // Rows of directions that a reload took away are not drawn any more; a save must not send
    // them behind the agent's back.
    void saveAfterReloadSendsNoStaleRows()
    {
        auto *bloc = makeBloc();
        bloc->start(editArgs(1001));
        QVERIFY(waitFor(bloc, Status::loaded));
        bloc->addRow(QStringLiteral("phone"));
        QVERIFY(QTest::qWaitFor(
            [&] { return bloc->state().client->contactDirections().phones().size() == 2; }, kWait));
        const qint64 added = bloc->state().client->contactDirections().phones().last().id();
        // The text is kept in the form by row id, apart from the client in the state. That makes
        // it possible for it to outlive its row, which is the case under test.
        bloc->setRowText(double(added), QStringLiteral("+380501112233"));
        bloc->onInternetOnline(); // the client is read again as stored
        // Being loaded proves nothing here, as the form was loaded before. The phone count falling
        // from 2 to 1 is what shows that the stored client has replaced the edited one.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return bloc->state().isLoaded()
                    && bloc->state().client->contactDirections().phones().size() == 1
                    && bloc->runningHandlers() == 0;
            },
            kWait));
        // A reload leaves the save button off until a field is touched; changing the name turns it
        // on and also gives the save something to send.
        bloc->setFullName(QStringLiteral("Anna Bondar-Weber"));
        QVERIFY(QTest::qWaitFor([&] { return bloc->saveEnabled(); }, kWait));
        bloc->save();
        QVERIFY(waitFor(bloc, Status::saved));
        const Json puts = requestsWith(m_service, "PUT");
        QCOMPARE(int(puts.size()), 1);
        const Json body = bodyOf(puts[0]);
        QCOMPARE(int(body["contactDirections"].size()), 3); // the three stored directions
        // Searches the whole body as text, so the dropped number would be found under any key.
        QVERIFY(body.dump().find("+380501112233") == std::string::npos);
        QCOMPARE(body["fullName"].get<std::string>(), "Anna Bondar-Weber");
    }

    void createFormPostsWithoutId()
    {
        auto *bloc = makeBloc();
        bloc->start(createArgs());
        QVERIFY(waitFor(bloc, Status::loaded));
        QVERIFY(bloc->saveEnabled()); // follows the arguments until a field is touched
        bloc->save();
        QVERIFY(waitFor(bloc, Status::saved));
        // The filter looks only under the contacts path, so the login, which is a POST too, is not
        // counted.
        const Json posts = requestsWith(m_service, "POST");
        QCOMPARE(int(posts.size()), 1);
        QCOMPARE(posts[0]["path"].get<std::string>(), "/minicrm/contacts");
        // The template had no id, so a value here must come from the service's answer to the POST.
        QVERIFY(bloc->state().client->id().has_value());
    }

    // A save the mini-CRM refuses (the card changed or went away under the agent, or the
    // service failed) ends in the error state with the failure's text, shown once; the error
    // page's reload reads the card as it is stored now.
    void failedSaveShowsTheFailure_data()
    {
        QTest::addColumn<QString>("conflict");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("phonesAfterReload"); // -1: the card cannot be read any more
        QTest::newRow("card deleted by another agent") << "deleted"
                                                       << "Not found request error occurred" << -1;
        QTest::newRow("phone removed by another agent") << "direction gone"
                                                        << "Unexpected error occurred" << 0;
        QTest::newRow("validation refused") << "refused"
                                            << "Unexpected error occurred" << 1;
        QTest::newRow("service failure") << "server"
                                         << "Internal Server Error" << 1;
    }

    // The form loads the card first and the conflict is made afterwards, so the save works from a
    // card that is out of date. Making the conflict earlier would only test the load.
    void failedSaveShowsTheFailure()
    {
        QFETCH(QString, conflict);
        QFETCH(QString, message);
        QFETCH(int, phonesAfterReload);
        auto *bloc = makeBloc();
        QSignalSpy alerts(bloc, &ContactPageClientActionBloc::alert);
        bloc->start(editArgs(1001));
        QVERIFY(waitFor(bloc, Status::loaded));
        ClientFormGateway gateway = otherAgent();
        if (conflict == u"deleted") {
            test::runTask(gateway.removeClient(QStringLiteral("1001")));
        } else if (conflict == u"direction gone") {
            // An empty list of rows removes every direction but leaves the card. The form still
            // refers to the old phone by its "@id" when it saves, and the service no longer knows
            // that direction.
            const Client bare = test::runTask(gateway.saveClient({}, 1001, QStringLiteral("Anna Bondar")));
            QVERIFY(bare.contactDirections().phones().isEmpty());
        } else if (conflict == u"refused") {
            // Both faults match the PUT only and end after one use. The text in this 422 body is
            // not what the agent sees: the table expects the general "Unexpected error occurred".
            QVERIFY(m_service.setFault(QStringLiteral("PUT /minicrm/contacts/"),
                Json { { "httpStatus", 422 }, { "times", 1 },
                    { "rawBody", R"({"code":422,"message":"fullName: too long"})" } }));
        } else {
            QVERIFY(m_service.setFault(
                QStringLiteral("PUT /minicrm/contacts/"), Json { { "httpStatus", 500 }, { "times", 1 } }));
        }
        bloc->save();
        QVERIFY(waitFor(bloc, Status::error));
        QCOMPARE(bloc->state().message, message);
        // One alert, with the same text as the state: the page and the alert must not tell
        // different stories, and the failure must not be announced twice.
        QCOMPARE(alerts.count(), 1);
        QCOMPARE(alerts.first().first().toString(), bloc->state().message);
        bloc->reload();
        if (phonesAfterReload < 0) {
            // The state was already error before the reload, so it is the handler count in
            // waitFor() that makes this the reload's own result.
            QVERIFY(waitFor(bloc, Status::error));
            return;
        }
        QVERIFY(waitFor(bloc, Status::loaded));
        QCOMPARE(bloc->state().client->contactDirections().phones().size(), phonesAfterReload);
        QVERIFY(bloc->state().isDisabledSaveBtn); // a reload starts with the button off
    }

    // An add form for a card that already holds five phones keeps the card as it is and says
    // so when it loads and again at each later change of the form; with four it adds the fifth.
    void addFormForAFullCard_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("phonesShown");
        QTest::addColumn<bool>("full");
        QTest::newRow("four phones") << 4 << 5 << false;
        QTest::newRow("five phones") << 5 << 5 << true;
    }

    void addFormForAFullCard()
    {
        QFETCH(int, stored);
        QFETCH(int, phonesShown);
        QFETCH(bool, full);
        // The phones are stored before the form starts, because the form decides on the number
        // when it reads the card.
        givePhones(1002, stored);
        auto *bloc = makeBloc();
        QSignalSpy alerts(bloc, &ContactPageClientActionBloc::alert);
        bloc->start(ContactPageClientActionArgs::add(false, false, nullptr, 1002,
            ClientContact::newContact(ClientContactType::phone, QStringLiteral("+380671112233"))));
        QVERIFY(waitFor(bloc, Status::loaded));
        // The flag tells that the number found no room, not that the list is at its limit: with
        // four stored phones the form ends up showing five and the flag is still false.
        QCOMPARE(bloc->state().isPhonesFull, full);
        const QList<ClientContact> phones = bloc->state().client->contactDirections().phones();
        QCOMPARE(phones.size(), phonesShown);
        QCOMPARE(phones.last().value() == QStringLiteral("+380671112233"), !full);
        // Holds in both cases, as five phones are shown either way, so no further row can be
        // added.
        QCOMPARE(bloc->form().sections[0].canAdd, false);
        const int atLoad = full ? 1 : 0;
        // For the card with four phones the expected count is 0, which is met at once; the count
        // after the row is deleted checks again that no alert came late.
        QTRY_COMPARE_WITH_TIMEOUT(alerts.count(), atLoad, kWait);
        if (full)
            QCOMPARE(alerts.first().first().toString(),
                QStringLiteral("You can add up to 5 numbers to the contact"));
        // A change of the form's state (a row deleted) brings the alert back on a full card.
        bloc->removeRow(double(phones.first().id()));
        QVERIFY(QTest::qWaitFor(
            [&] { return bloc->state().client->contactDirections().phones().size() == phonesShown - 1; },
            kWait));
        QVERIFY(bloc->form().sections[0].canAdd);
        QTRY_COMPARE_WITH_TIMEOUT(alerts.count(), full ? 2 : 0, kWait);
    }

    // The two states of the first pair differ only in the third argument and must compare equal.
    // The second pair differs only in the second argument and must not, which shows that the
    // comparison leaves out that one flag and not the others.
    void loadedStatesIgnoreWhetherPhonesWereFull()
    {
        const Client client;
        QVERIFY(ContactPageClientActionState::loaded(false, false, true, client)
            == ContactPageClientActionState::loaded(false, false, false, client));
        QVERIFY(!(ContactPageClientActionState::loaded(false, true, true, client)
            == ContactPageClientActionState::loaded(false, false, true, client)));
    }

    // Three pages are open before the save: core, picker and form. An add form takes the picker
    // with it, leaving 1; an edit form closes only itself, leaving 2.
    void saveClosesTheFormAndThePickerBelow_data()
    {
        QTest::addColumn<bool>("addForm");
        QTest::addColumn<int>("depthAfter");
        QTest::newRow("add form from a picker") << true << 1;
        QTest::newRow("edit form") << false << 2;
    }

    void saveClosesTheFormAndThePickerBelow()
    {
        QFETCH(bool, addForm);
        QFETCH(int, depthAfter);
        AppNavigator &navigator = m_env.context->navigator();
        navigator.replaceAll(AppRoutes::core);
        navigator.push(QStringLiteral("CallHistoryPicker"));
        navigator.push(QStringLiteral("ContactPageClientActionView"));
        QObject caller;
        auto *bloc = makeBloc();
        bloc->start(addForm ? ContactPageClientActionArgs::add(false, false, &caller, 1003,
                        ClientContact::newContact(ClientContactType::phone, QStringLiteral("+380671112299")))
                            : editArgs(1003, &caller));
        QVERIFY(waitFor(bloc, Status::loaded));
        bloc->save();
        QVERIFY(waitFor(bloc, Status::saved));
        // The closing may follow the saved state a little later, so the depth is waited for
        // instead of compared at once.
        QTRY_COMPARE_WITH_TIMEOUT(navigator.depth(), depthAfter, kWait);
    }

    // The opener hears of a save through the route's result: the form it opened (or the client
    // picker in front of an add form) closes with true after a save and the opener reloads once;
    // a form left without saving closes without a result and nothing is reloaded.
    void openerReloadsOnTheSavedResult_data()
    {
        QTest::addColumn<bool>("throughPicker");
        QTest::addColumn<bool>("save");
        QTest::addColumn<int>("reloads");
        QTest::newRow("edit form saved") << false << true << 1;
        QTest::newRow("edit form left") << false << false << 0;
        QTest::newRow("add form saved from the picker") << true << true << 1;
        QTest::newRow("add form left, picker dismissed") << true << false << 0;
    }

    // The navigator holds the routes, while the bloc is made apart from them and given the same
    // arguments. After a save the bloc closes the routes; without one the test pops them itself.
    void openerReloadsOnTheSavedResult()
    {
        QFETCH(bool, throughPicker);
        QFETCH(bool, save);
        QFETCH(int, reloads);
        AppNavigator &navigator = m_env.context->navigator();
        navigator.replaceAll(AppRoutes::core);
        QObject opener;
        int heard = 0;
        const ContactPageClientActionArgs args = throughPicker
            ? ContactPageClientActionArgs::add(false, false, &opener, 1003,
                ClientContact::newContact(ClientContactType::phone, QStringLiteral("+380671112299")))
            : editArgs(1003, &opener);
        // The id of the route whose result counts. For an add form that is the picker, which the
        // opener itself opened and which closes together with the form; for an edit form it is the
        // form.
        int watched = 0;
        if (throughPicker) {
            watched = openClientPicker(navigator, QStringLiteral("+380671112299"), &opener);
            QCOMPARE(
                navigator.route(watched).arguments.value(QStringLiteral("bloc")).value<QObject *>(), &opener);
            openContactPageClientAction(navigator, args);
        } else {
            watched = openContactPageClientAction(navigator, args);
        }
        // Registered before the bloc starts, so that the result of the watched route cannot be
        // missed. The opener is passed as the context of the callback.
        whenClientSaved(navigator, watched, &opener, [&heard] { ++heard; });
        auto *bloc = makeBloc();
        bloc->start(args);
        QVERIFY(waitFor(bloc, Status::loaded));
        if (save) {
            bloc->save();
            QVERIFY(waitFor(bloc, Status::saved));
        } else {
            // Two pops serve both cases. With a picker they close the form and then the picker;
            // with an edit form the first closes it and the second must leave the core page in
            // place, as the depth of 1 below confirms.
            navigator.pop();
            navigator.pop();
        }
        QTRY_COMPARE_WITH_TIMEOUT(navigator.depth(), 1, kWait);
        // Gives a late or second callback time to arrive. Without this pause a count of 0 could be
        // right only because it was read too soon, and a double reload could be missed.
        QTest::qWait(50);
        QCOMPARE(heard, reloads);
        // Routes opened later with the same watcher gone are not followed any more.
        openContactPageClientAction(navigator, args);
        // Closes a new route with true, the same result that a save gives. The count must not
        // move, because the callback belongs to the watched route and not to every client form
        // opened afterwards.
        navigator.pop(true);
        QCOMPARE(heard, reloads);
    }
};

QTEST_MAIN(TestContactPageClientAction)
#include "tst_contact_page_client_action.moc"
