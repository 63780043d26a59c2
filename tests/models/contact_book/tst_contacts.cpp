/*
 * Checks employees, departments and clients as they are read from JSON and written back, the
 * contact book that searches them, and the form rows that turn edited contacts into JSON. Static
 * builders return fresh sample data; the sample book makes its employees through
 * Employee::fromJson, so the search tests depend on the reader too. The reading tests change one
 * value at a JSON pointer and compare the failure text before looking at the record. Other tests
 * cover derived values such as initials, main contact and status titles, and the limit on
 * contacts.
 */
#include "models/contact_book/contact_book.h"
#include "models/contact_book/modal_bottom_sheet.h"
#include "models/mini_crm/client.h"
#include "models/mini_crm/text_field_data.h"
#include "support/models_domain_support.h"

#include <QTest>

using qv::test::json;
using qv::test::readFailure;

namespace qv {

class TestContactRecords : public QObject
{
    Q_OBJECT

private:
    // Must hold exactly the keys and values that Employee::toJson writes, because employeeDerived
    // compares the two dumps. A key added here that the record does not keep would break that
    // test.
    static Json employeeJson()
    {
        return json("{'staffId':'42','status':true,'fio':'Olena Koval','email':'olena@example.com',"
                    "'veskId':null,'extensionNumber':'101',"
                    "'directions':{'main':[{'type':'sip','direction':'olena'}],"
                    "'additional':[{'type':'outerSip','direction':'ext-olena'},{'type':'phone','direction':'+"
                    "3805'}]},"
                    "'departments':['7'],'statusData':{'type':'online','customStatusId':null,"
                    "'customStatusTitle':null,'updatedAt':'2024-01-01'}}");
    }

    // Builds an employee by changing the sample JSON and reading it, so the arguments must be
    // values that the reader accepts. A status of nullopt means no status data at all, which is
    // not the same as offline.
    static Employee employee(const char *staffId, const char *fio, const char *email, const char *extension,
        QStringList departments, std::optional<StatusDataType> status)
    {
        Json input = employeeJson();
        input["staffId"] = staffId;
        input["fio"] = fio;
        input["email"] = email;
        input["extensionNumber"] = extension;
        // The sample already lists department 7. Without this reset each employee would belong to
        // it, and the "none" filter would find nobody.
        input["departments"] = Json::array();
        for (const QString &id : departments)
            input["departments"].push_back(id.toStdString());
        if (status)
            input["statusData"]["type"] = enumName(*status).toStdString();
        else
            input.erase("statusData");
        // Gives each employee SIP names of their own, such as "sip-4" and "outer-3", for the
        // lookup by SIP name. The phone direction +3805 stays the same for all of them.
        input["directions"]["main"][0]["direction"] = std::string("sip-") + staffId;
        input["directions"]["additional"][0]["direction"] = std::string("outer-") + staffId;
        // The second argument is the current user's id. No employee in the book has staff id 0, so
        // none of them is the current user.
        return Employee::fromJson(input, 0);
    }

    // The filter rows rely on these details: 2 and 4 have no department, 5 is in both, 2 is the
    // only one offline, and 4 has no status data. The email of 2 has capitals in its domain, and
    // the extension 2101 contains 101.
    static ContactBook book()
    {
        return ContactBook(
            { employee("1", "Olena Koval", "olena@example.com", "101", { "7" }, StatusDataType::online),
                employee("2", "Petro Shevchenko", "petro@EXAMPLE.com", "2101", {}, StatusDataType::offline),
                employee("3", "Ivan Franko", "ivan@example.com", "303", { "8" }, StatusDataType::speaking),
                employee("4", "Maria Ivanenko", "maria@example.com", "404", {}, std::nullopt),
                employee("5", "Taras Bulba", "taras@example.com", "505", { "7", "8" },
                    StatusDataType::doNotDisturb) },
            { Department(
                  QStringLiteral("7"), QStringLiteral("Sales"), QStringLiteral("p"), QStringLiteral("700")),
                Department(QStringLiteral("8"), QStringLiteral("Support"), QStringLiteral("p"),
                    QStringLiteral("801")) },
            ClientsData());
    }

    // Covers several forms that must be accepted: "Phone" with a capital, directions without
    // `@type` or `deleted`, a direction of type unknown, and a second organisation without
    // `externalId` and `origin`. `isImportedFromPhone` is left out, so its default applies.
    static Json clientJson()
    {
        return json(
            "{'@id':'/clients/9','@type':'Client','id':9,'projectId':5,'fullName':'Anna Client',"
            "'contactLink':null,'leadLink':'https://crm/lead/1','dealLink':null,'responsible':null,"
            "'externalId':'x1','leadId':null,'staffId':null,'googleClientId':'GA1.2','origin':null,"
            "'syncedAt':null,'contactDirections':["
            "{'@id':'/cd/"
            "1','@type':'ContactDirections','id':1,'type':'Phone','name':'work','value':'+380501',"
            "'deleted':false},"
            "{'@id':'/cd/2','id':2,'type':'email','name':'home','value':'a@b.c'},"
            "{'@id':'/cd/3','id':3,'type':'unknown','name':'x','value':'y'},"
            "{'@id':'/cd/4','id':4,'type':'messenger','name':'tg','value':'@anna'}],"
            "'organizations':[{'@type':'Organization','@id':'/org/1','id':1,'projectId':5,'name':'Acme',"
            "'deleted':false,'externalId':null,'origin':null},"
            "{'@type':'Organization','@id':'/org/2','id':2,'projectId':5,'name':'Globex','deleted':false}],"
            "'photo':null}");
    }

private Q_SLOTS:
    void employeeReads_data()
    {
        QTest::addColumn<QString>("pointer"); // JSON pointer of the value to change
        QTest::addColumn<QByteArray>("value"); // "absent" removes it
        QTest::addColumn<QString>("failure");

        // Writes back the value that is already there, so this row reads the unchanged sample.
        QTest::newRow("example") << "/fio" << QByteArray("\"Olena Koval\"") << "";
        QTest::newRow("staffId as number") << "/staffId" << QByteArray("42") << "staffId";
        QTest::newRow("status as text") << "/status" << QByteArray("\"online\"") << "status";
        QTest::newRow("departments not a list") << "/departments" << QByteArray("\"7\"") << "departments";
        // Contact types must match by exact name: an unknown word fails the whole read, and so
        // does "SIP" in capitals.
        QTest::newRow("contact type unknown name")
            << "/directions/main/0/type" << QByteArray("\"fax\"") << "type";
        QTest::newRow("contact type in capitals")
            << "/directions/main/0/type" << QByteArray("\"SIP\"") << "type";
        QTest::newRow("no additional list")
            << "/directions/additional" << QByteArray("absent") << "additional";
        QTest::newRow("no email") << "/email" << QByteArray("absent") << "email";
        QTest::newRow("veskId number") << "/veskId" << QByteArray("5") << "veskId";
        QTest::newRow("statusData absent") << "/statusData" << QByteArray("absent") << "";
        QTest::newRow("statusData null") << "/statusData" << QByteArray("null") << "";
        // Unlike a contact type, an unknown or missing status type does not fail; it is read as
        // uncertain.
        QTest::newRow("status type unknown") << "/statusData/type" << QByteArray("\"Online\"") << "";
        QTest::newRow("status type absent") << "/statusData/type" << QByteArray("absent") << "";
        QTest::newRow("status title number")
            << "/statusData/customStatusTitle" << QByteArray("1") << "customStatusTitle";
        // An empty pointer addresses the whole document, so the employee itself becomes a list.
        // The failure then names the record type, as there is no key to blame.
        QTest::newRow("not an object") << "" << QByteArray("[]") << "Employee:";
    }

    void employeeReads()
    {
        QFETCH(QString, pointer);
        QFETCH(QByteArray, value);
        QFETCH(QString, failure);
        Json input = employeeJson();
        const Json::json_pointer at(pointer.toStdString());
        if (value == "absent")
            input[at.parent_pointer()].erase(at.back());
        else
            input[at] = Json::parse(value.toStdString());
        // The id 42 matches the sample's staff id and is used again below, because the compared
        // records must be read for the same current user.
        QCOMPARE(readFailure([&] { Employee::fromJson(input, 42); }), failure);
        if (!failure.isEmpty())
            return;
        const Employee read = Employee::fromJson(input, 42);
        QCOMPARE(Employee::fromJson(read.toJson(), 42), read);
        // Both passing rows for this pointer, an unknown name and a missing key, end in the same
        // value.
        if (pointer == u"/statusData/type")
            QCOMPARE(read.statusData()->type(), StatusDataType::uncertain);
        if (pointer == u"/statusData")
            QVERIFY(!read.statusData());
    }

    void employeeDerived()
    {
        const Employee read = Employee::fromJson(employeeJson(), 42);
        // The staff id is the text "42" in JSON and the current user's id is a number, so the
        // comparison converts between them.
        QVERIFY(read.isCurrentUser());
        QVERIFY(!Employee::fromJson(employeeJson(), 43).isCurrentUser());
        QCOMPARE(read.status(), EmployeeStatus::online);
        QCOMPARE(read.initials(), QStringLiteral("OK"));
        QVERIFY(read.hasMainContacts() && read.hasAdditionalContacts());
        // Stricter than the round trip in employeeReads: comparing dumps also shows keys that are
        // lost or added on writing.
        QCOMPARE(test::dump(read.toJson()), test::dump(employeeJson()));
        // The log text puts the type name in front of the value.
        QCOMPARE(enumLogText(read.status()), QStringLiteral("EmployeeStatus.online"));
        QCOMPARE(enumLogText(EmployeeContactType::outerSip), QStringLiteral("EmployeeContactType.outerSip"));
    }

    // An invalid QVariant stands for an unset optional, both for the custom title passed in and
    // for the title expected.
    void statusTitle_data()
    {
        QTest::addColumn<StatusDataType>("type");
        QTest::addColumn<QVariant>("customTitle");
        QTest::addColumn<QVariant>("title");
        QTest::newRow("online") << StatusDataType::online << QVariant() << QVariant(QStringLiteral("Online"));
        QTest::newRow("offline") << StatusDataType::offline << QVariant()
                                 << QVariant(QStringLiteral("Offline"));
        QTest::newRow("speaking") << StatusDataType::speaking << QVariant()
                                  << QVariant(QStringLiteral("Speaking"));
        QTest::newRow("dnd with title") << StatusDataType::doNotDisturb << QVariant(QStringLiteral("Lunch"))
                                        << QVariant(QStringLiteral("Lunch"));
        // Do not disturb has no text of its own: without a custom title there is no title at all,
        // so callers have to handle an empty optional.
        QTest::newRow("dnd without title") << StatusDataType::doNotDisturb << QVariant() << QVariant();
        QTest::newRow("uncertain") << StatusDataType::uncertain << QVariant()
                                   << QVariant(QStringLiteral("Probably online"));
    }

    void statusTitle()
    {
        QFETCH(StatusDataType, type);
        QFETCH(QVariant, customTitle);
        QFETCH(QVariant, title);
        const StatusData status(type, std::nullopt,
            customTitle.isValid() ? std::optional(customTitle.toString()) : std::nullopt, std::nullopt);
        const auto text = status.title();
        // Ends the test on a mismatch, so below here a text is present exactly when one is
        // expected.
        QCOMPARE(text.has_value(), title.isValid());
        if (text)
            QCOMPARE(*text, title.toString());
    }

    void employeeFilters_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("onlyOnline");
        QTest::addColumn<QStringList>("departments");
        QTest::addColumn<QStringList>("staffIds");

        QTest::newRow("defaults") << "" << false << QStringList() << QStringList { "1", "2", "3", "4", "5" };
        QTest::newRow("name in capitals") << "OLENA" << false << QStringList() << QStringList { "1" };
        // Case is ignored on both sides: the search is in capitals, and so is part of the stored
        // address of employee 2.
        QTest::newRow("email in capitals")
            << "EXAMPLE.COM" << false << QStringList() << QStringList { "1", "2", "3", "4", "5" };
        // Matches anywhere in the extension: 101 and 2101 contain "01", while 303, 404 and 505 do
        // not.
        QTest::newRow("digits of extensions") << "01" << false << QStringList() << QStringList { "1", "2" };
        // Leaves out only the employee who is offline. Speaking and do not disturb count as
        // online, and so does employee 4, who has no status data.
        QTest::newRow("only online") << "" << true << QStringList() << QStringList { "1", "3", "4", "5" };
        // The word none is a special id that selects employees without a department.
        QTest::newRow("only none") << "" << false << QStringList { "none" } << QStringList { "2", "4" };
        // Several departments are joined with "or": 2 and 4 come from none, 1 and 5 from
        // department 7.
        QTest::newRow("none and sales")
            << "" << false << QStringList { "none", "7" } << QStringList { "1", "2", "4", "5" };
        QTest::newRow("support online") << "" << true << QStringList { "8" } << QStringList { "3", "5" };
        // Different filters are joined with "and": "ivan" finds both Ivan Franko and Maria
        // Ivanenko, and department 8 leaves only the first.
        QTest::newRow("search and department")
            << "ivan" << false << QStringList { "8" } << QStringList { "3" };
    }

    void employeeFilters()
    {
        QFETCH(QString, search);
        QFETCH(bool, onlyOnline);
        QFETCH(QStringList, departments);
        QFETCH(QStringList, staffIds);
        QStringList found;
        for (const Employee &e :
            book().getEmployees(search, onlyOnline, QSet<QString>(departments.begin(), departments.end())))
            found.append(e.staffId());
        // Comparing lists also fixes the order: matches come in the order of the book, although
        // the departments are passed as an unordered set.
        QCOMPARE(found, staffIds);
    }

    void bookLookups()
    {
        const ContactBook contacts = book();
        QCOMPARE(contacts.getDepartment().size(), 2);
        // Departments are found by part of the name, ignoring case, and by part of the extension:
        // "SUP" finds Support, and "70" finds Sales through 700.
        QCOMPARE(contacts.getDepartment(QStringLiteral("SUP")).at(0).id(), QStringLiteral("8"));
        QCOMPARE(contacts.getDepartment(QStringLiteral("70")).at(0).id(), QStringLiteral("7"));
        // Both kinds of SIP direction are searched, the outer ones under `additional` and the
        // plain ones under `main`.
        QCOMPARE(contacts.getEmployeeBySipName(QStringLiteral("outer-3"))->staffId(), QStringLiteral("3"));
        QCOMPARE(contacts.getEmployeeBySipName(QStringLiteral("sip-4"))->staffId(), QStringLiteral("4"));
        QVERIFY(!contacts.getEmployeeBySipName(QStringLiteral("+3805"))); // a phone direction never matches
        QCOMPARE(contacts.getEmployeeByExtensionNumber(QStringLiteral("303"))->fio(),
            QStringLiteral("Ivan Franko"));
        // Here the extension must match in full: "30" does not find 303, although the search
        // filter would accept a part.
        QVERIFY(!contacts.getEmployeeByExtensionNumber(QStringLiteral("30")));
        // An empty argument does not mean "change nothing" here: the departments stay, but the
        // copy has no employees.
        QCOMPARE(contacts.copyWith({}).departments(), contacts.departments());
        QVERIFY(contacts.copyWith({}).employees().isEmpty());

        const Client client = Client::fromJson(clientJson());
        // A total of 10 with one client loaded is the state of a paged list, where 2 is the next
        // page.
        const ContactBook withClients(
            contacts.employees(), contacts.departments(), ClientsData({ client }, 10, 1, 2));
        // No client has id 1, so the book comes back equal.
        QCOMPARE(withClients.removeClientContact(1), withClients);
        const ContactBook removed = withClients.removeClientContact(9);
        QVERIFY(removed.clients().clients().isEmpty());
        // Removing a client does not lower the total or move the next page; only the loaded list
        // gets shorter.
        QCOMPARE(removed.clients().totalItems(), 10);
        QCOMPARE(removed.clients().nextPage(), 2);

        const ModalBottomSheet sheet { QStringLiteral("+1"), nullptr, std::nullopt };
        QVERIFY(!sheet.dialogId);
    }

    void departmentReads()
    {
        const Json input = json("{'id':'7','name':'sales team','project_id':'5','extension_number':'700'}");
        const Department department = Department::fromJson(input);
        QCOMPARE(test::dump(department.toJson()), test::dump(input));
        // Initials are upper-cased: "sales team" gives "ST".
        QCOMPARE(department.initials(), QStringLiteral("ST"));
        Json broken = input;
        // The project id must be text in a department, whereas clients and organisations carry it
        // as a number.
        broken["project_id"] = 5;
        QCOMPARE(readFailure([&] { Department::fromJson(broken); }), QStringLiteral("project_id"));
    }

    void clientReads_data()
    {
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("failure");

        QTest::newRow("example") << "/fullName" << QByteArray("\"Anna Client\"") << "";
        // A client without an id is valid, and null means the same as a missing key.
        QTest::newRow("no id") << "/id" << QByteArray("absent") << "";
        QTest::newRow("null id") << "/id" << QByteArray("null") << "";
        QTest::newRow("id as text") << "/id" << QByteArray("\"9\"") << "id";
        QTest::newRow("no fullName") << "/fullName" << QByteArray("absent") << "fullName";
        // The sample's null is accepted, but text is refused even though it looks like encoded
        // data.
        QTest::newRow("photo given") << "/photo" << QByteArray("\"AAAA\"") << "photo";
        // A word that is not a known type fails the read. The literal type "unknown" in the sample
        // does not fail; that direction is just dropped.
        QTest::newRow("direction type fax") << "/contactDirections/0/type" << QByteArray("\"fax\"") << "type";
        QTest::newRow("direction id text") << "/contactDirections/0/id" << QByteArray("\"1\"") << "id";
        QTest::newRow("direction @type number") << "/contactDirections/0/@type" << QByteArray("1") << "@type";
        QTest::newRow("direction deleted text")
            << "/contactDirections/0/deleted" << QByteArray("\"no\"") << "deleted";
        QTest::newRow("organization without name")
            << "/organizations/1/name" << QByteArray("absent") << "name";
        // `origin` may be null or missing, as the two sample organisations show, but a number is
        // refused.
        QTest::newRow("organization origin number")
            << "/organizations/0/origin" << QByteArray("1") << "origin";
        QTest::newRow("organizations absent") << "/organizations" << QByteArray("absent") << "organizations";
        // The key is not in the sample, so the erase removes nothing and the row checks the
        // default.
        QTest::newRow("imported absent") << "/isImportedFromPhone" << QByteArray("absent") << "";
        QTest::newRow("imported text")
            << "/isImportedFromPhone" << QByteArray("\"yes\"") << "isImportedFromPhone";
        QTest::newRow("link number") << "/leadLink" << QByteArray("1") << "leadLink";
    }

    void clientReads()
    {
        QFETCH(QString, pointer);
        QFETCH(QByteArray, value);
        QFETCH(QString, failure);
        Json input = clientJson();
        const Json::json_pointer at(pointer.toStdString());
        if (value == "absent")
            input[at.parent_pointer()].erase(at.back());
        else
            input[at] = Json::parse(value.toStdString());
        QCOMPARE(readFailure([&] { Client::fromJson(input); }), failure);
        if (!failure.isEmpty())
            return;
        const Client client = Client::fromJson(input);
        QCOMPARE(Client::fromJson(client.toJson()), client);
        // Only the missing and the null id pass the reader, and both must leave the id unset.
        if (pointer == u"/id")
            QVERIFY(!client.id());
        // The passing row has no such key, so false is the default.
        if (pointer == u"/isImportedFromPhone")
            QCOMPARE(client.isImportedFromPhone(), false);
    }

    void clientDerived()
    {
        const Client client = Client::fromJson(clientJson());
        QCOMPARE(client.contactDirections().phones().size(), 1);
        // The sample spells it "Phone"; the reader ignores that capital, which the employee reader
        // would not.
        QCOMPARE(client.contactDirections().phones().at(0).type(), ClientContactType::phone);
        QCOMPARE(client.contactDirections().emails().size(), 1);
        QCOMPARE(client.contactDirections().messengers().size(), 1); // the unknown one is dropped
        QCOMPARE(client.organizations().getNames(), QStringLiteral("Acme, Globex"));
        QCOMPARE(Organizations().getNames(), QString());
        // The main contact is the first choice among phones, then emails. Messengers are not
        // considered.
        QCOMPARE(client.mainContact()->value(), QStringLiteral("+380501"));

        // The number is the id of the direction, not its place in the list: the single phone has
        // id 1 and place 0. The result is a new set, so `client` keeps its phone for the checks
        // below.
        const ClientContacts noPhones
            = ClientContacts::removeDirection(client.contactDirections(), ClientContactType::phone, 1);
        const Client emailsOnly = client.copyWith(noPhones);
        QCOMPARE(emailsOnly.mainContact()->value(), QStringLiteral("a@b.c"));
        QVERIFY(!emailsOnly.getMainPhone());
        // With messengers alone there is some contact but no main one, so hasAnyContact and
        // hasMainContact disagree.
        const Client messengerOnly
            = client.copyWith(ClientContacts({}, {}, client.contactDirections().messengers()));
        QVERIFY(!messengerOnly.mainContact());
        QVERIFY(messengerOnly.hasAnyContact() && !messengerOnly.hasMainContact());
        // Nothing is removed for the unknown type, or for an email with id 1, since the only email
        // has id 2.
        QCOMPARE(ClientContacts::removeDirection(client.contactDirections(), ClientContactType::unknown, 1),
            client.contactDirections());
        QCOMPARE(ClientContacts::removeDirection(client.contactDirections(), ClientContactType::email, 1),
            client.contactDirections());

        Client full = client;
        // The client starts with one phone and five is the limit. Of the six numbers 0 to 5 the
        // first four fit, so "3" is the last one, and 4 and 5 are ignored without an error.
        for (int n = 0; n < 6; ++n)
            full = Client::addNewContact(full,
                ClientContact::newContact(ClientContactType::phone, QString::number(n)),
                ClientContactType::phone);
        QCOMPARE(full.contactDirections().phones().size(), 5);
        QCOMPARE(full.contactDirections().phones().last().value(), QStringLiteral("3"));
        // At the limit the same client comes back, so a caller can notice a refused contact only
        // by comparing.
        QCOMPARE(Client::addNewContact(full,
                     ClientContact::newContact(ClientContactType::phone, QStringLiteral("x")),
                     ClientContactType::phone),
            full);
    }

    // The columns after the type give the expected size of each list. The unknown type has no list
    // of its own and lands among the messengers.
    void newClientFromTemplate_data()
    {
        QTest::addColumn<ClientContactType>("type");
        QTest::addColumn<int>("phones");
        QTest::addColumn<int>("emails");
        QTest::addColumn<int>("messengers");
        QTest::newRow("phone") << ClientContactType::phone << 1 << 0 << 0;
        QTest::newRow("email") << ClientContactType::email << 0 << 1 << 0;
        QTest::newRow("messenger") << ClientContactType::messenger << 0 << 0 << 1;
        QTest::newRow("unknown") << ClientContactType::unknown << 0 << 0 << 1;
    }

    void newClientFromTemplate()
    {
        QFETCH(ClientContactType, type);
        QFETCH(int, phones);
        QFETCH(int, emails);
        QFETCH(int, messengers);
        const ClientContact contact = ClientContact::newContact(type, QStringLiteral("v"));
        // A new contact has an id of its own but no `@id`.
        QVERIFY(contact.isNew() && !contact.atId());
        QCOMPARE(contact.name(), QStringLiteral("work"));
        // Two contacts made from the same input get different ids, so rows in a form can be told
        // apart before saving.
        QVERIFY(ClientContact::newContact(type, QStringLiteral("v")).id() != contact.id());
        const Client client
            = Client::newClientFromTemplate(contact, QStringLiteral("New"), QStringLiteral("GA"), 5);
        QCOMPARE(client.contactDirections().phones().size(), phones);
        QCOMPARE(client.contactDirections().emails().size(), emails);
        QCOMPARE(client.contactDirections().messengers().size(), messengers);
        QVERIFY(!client.id());
        // Some missing values are empty text and others are unset: `atId` and the contact link are
        // empty, while the id and the responsible person have no value.
        QCOMPARE(client.atId(), QString());
        QCOMPARE(client.contactLink(), std::optional(QString()));
        QVERIFY(!client.responsible());
        QCOMPARE(client.projectId(), 5);
        QVERIFY(client.organizations().list().isEmpty());
    }

    void contactTexts()
    {
        using namespace ClientContactTypeTexts;
        QCOMPARE(contactHitText(ClientContactType::unknown), QStringLiteral("Enter name"));
        QCOMPARE(addButtonText(ClientContactType::unknown), QString());
        QCOMPARE(addButtonText(ClientContactType::email), QStringLiteral("Add new email"));
        // The 5 in this text matches the limit that clientDerived checks in addNewContact; the two
        // have to change together.
        QCOMPARE(toManyContactsText(ClientContactType::messenger),
            QStringLiteral("You can add up to 5 messenger links to the contact"));
    }

    // `expected` is what a row sends: an unchanged existing contact only its `@id`, an edited one
    // the new value as well, and a new one its value, name and types but no `@id`.
    void formRows_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("edit"); // new text; empty keeps it
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("unchanged existing") << true << "" << QByteArray("{\"@id\":\"/cd/1\"}");
        QTest::newRow("edited existing")
            << true << "+380999" << QByteArray("{\"value\":\"+380999\",\"@id\":\"/cd/1\"}");
        QTest::newRow("new row")
            << false << "+1555"
            << QByteArray("{\"value\":\"+1555\",\"name\":\"work\",\"@type\":\"ContactDirections\","
                          "\"type\":\"phone\"}");
    }

    void formRows()
    {
        QFETCH(bool, existing);
        QFETCH(QString, edit);
        QFETCH(QByteArray, expected);
        const Client client = Client::fromJson(clientJson());
        // The new contact starts with an empty value; its text is filled in through the controller
        // below.
        const ClientContact contact = existing ? client.contactDirections().phones().at(0)
                                               : ClientContact::newContact(ClientContactType::phone, {});
        const TextFieldData row
            = existing ? TextFieldData::fromContact(contact) : TextFieldData::forNewContact(contact);
        QCOMPARE(row.isNew(), !existing);
        QCOMPARE(row.id(), contact.id());
        QVERIFY(!row.hasError());
        // The row is const, yet its text can change, because the text lives in the controller.
        // toJson must therefore read the controller at the time of the call.
        if (!edit.isEmpty())
            row.controller()->setText(edit);
        // The expected text is parsed and dumped like the result, so its spacing does not matter.
        QCOMPARE(test::dump(row.toJson()), test::dump(Json::parse(expected.toStdString())));
        // The argument is the error flag. The row has no error, so false gives an equal row and
        // true a different one.
        QCOMPARE(row.copyWith(false), row);
        QVERIFY(row.copyWith(true) != row);
    }

    void enumLogTexts()
    {
        QCOMPARE(enumLogText(ClientContactType::messenger), QStringLiteral("ClientContactType.messenger"));
        QCOMPARE(enumLogText(StatusDataType::doNotDisturb), QStringLiteral("StatusDataType.doNotDisturb"));
    }
};

} // namespace qv

QTEST_GUILESS_MAIN(qv::TestContactRecords)
#include "tst_contacts.moc"
