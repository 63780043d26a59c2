// Every call that changes something on the service or reaches the customer goes out once: the
// local service takes the whole request and drops the connection without a byte of answer,
// and it has had one request; the call fails as not known whether it arrived, and nothing
// sends it again. A read may go out again on a new connection, and fails as a lost
// connection (not as a missing internet: the connection was made).
#include "data_providers/api_data_providers/app_backend_data_providers.h"
#include "data_providers/api_data_providers/authentication_api_data_provider.h"
#include "data_providers/api_data_providers/messenger_api_data_provider.h"
#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"
#include "data_providers/api_data_providers/power_dialer_api_data_provider.h"
#include "data_providers/api_data_providers/status/vyt_api_data_provider.h"
#include "models/settings/settings.h"
#include "support/domain_api_support.h"

#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

const QString kManager = QStringLiteral("vesk-agent-7");
const QString kDialog = QStringLiteral("d-1001");

/// A client with a network manager of its own (it takes no proxy): its connections are new,
/// as a program's first call makes them, not those an earlier call left open.
std::unique_ptr<ApiClient> fresh()
{
    return std::make_unique<ApiClient>([] { return QString(); });
}

User crmUser()
{
    Account::Fields f;
    f.id = 101;
    f.userId = 42;
    f.staffId = 5001;
    f.apiToken = QStringLiteral("demo-api-token");
    f.kongAuthKey = QStringLiteral("kong-key");
    return User::fromAccount(Account(f), AppStatus(), QStringLiteral("agent"), QStringLiteral("pw"),
        QString(), QStringLiteral("1001"), std::nullopt,
        MiniCrmAccess(QStringLiteral("demo-token"), QStringLiteral("2099-01-01 00:00:00")),
        LoginType::credentials);
}

/// One call of a provider, as the failure's kind (or the plain error's text) it ended with;
/// empty when it succeeded.
QString runCall(const QString &call)
{
    const auto kindOf = [](auto outcome) { return outcome.failure; };
    if (call == u"sendMessage") {
        MessengerAPIDataProvider p(fresh());
        return kindOf(
            outcomeOf(p.sendMessage(kManager, kDialog, QStringLiteral("Hello"), QStringLiteral("s"))));
    }
    if (call == u"requestPhoneNumber") {
        MessengerAPIDataProvider p(fresh());
        return kindOf(outcomeOf(p.requestPhoneNumber(kManager, kDialog, QStringLiteral("Your number?"))));
    }
    if (call == u"requestContactDetails") {
        MessengerAPIDataProvider p(fresh());
        return kindOf(outcomeOf(p.requestContactDetails(kManager, kDialog)));
    }
    if (call == u"initiateNewDialogByManager") {
        MessengerAPIDataProvider p(fresh());
        return kindOf(outcomeOf(
            p.initiateNewDialogByManager(QStringLiteral("ext-d-1001"), kManager, QStringLiteral("Hello"))));
    }
    if (call == u"initiateSmsDialog") {
        MessengerAPIDataProvider p(fresh());
        return kindOf(outcomeOf(p.initiateSmsDialog(101, kManager, QStringLiteral("380441230001"),
            QStringLiteral("380501234567"), QStringLiteral("Hello"), QStringLiteral("telnyx"))));
    }
    if (call == u"closeDialog") {
        MessengerAPIDataProvider p(fresh());
        return kindOf(outcomeOf(p.closeDialog(kManager, kDialog)));
    }
    if (call == u"transferDialog") {
        MessengerAPIDataProvider p(fresh());
        return kindOf(outcomeOf(p.transferDialog(
            kDialog, kManager, QStringLiteral("Over to you"), 101, QStringLiteral("vesk-5003"))));
    }
    if (call == u"assignFreeDialogToManager") {
        MessengerAPIDataProvider p(fresh());
        return kindOf(outcomeOf(p.assignFreeDialogToManager(kManager)));
    }
    if (call == u"fillUpMessengerData") {
        MessengerAPIDataProvider p(fresh());
        return kindOf(outcomeOf(p.fillUpMessengerData(QStringLiteral("Marta"), QStringLiteral("marta_k"),
            QStringLiteral("+380441230007"), QStringLiteral("telegram"), 101, 5001, std::nullopt)));
    }
    if (call == u"setVytSipStatus") {
        VYTAPIDataProvider p(fresh());
        return kindOf(outcomeOf(p.setVytSipStatus(QStringLiteral("101"), QStringLiteral("1001"), false, 12)));
    }
    if (call == u"saveSettingsToCloud") {
        CloudSettingsDataProvider p(fresh());
        return kindOf(outcomeOf(p.saveSettingsToCloud(QStringLiteral("agent"), Settings::defaultState())));
    }
    if (call == u"setQEVCallStatisticRedis") {
        CallStatisticDataProvider p(fresh());
        return kindOf(outcomeOf(p.setQEVCallStatisticRedis(QStringLiteral("1001"), QStringLiteral("101"))));
    }
    if (call == u"logout") {
        AuthenticationAPIDataProvider p(fresh());
        return kindOf(outcomeOf(p.logout({ QStringLiteral("1001") }, 101, LogoutInitiator::user)));
    }
    if (call == u"saveClient, new card" || call == u"saveClient, a card's change") {
        MiniCrmAPIDataProvider p(fresh());
        const std::optional<QString> id
            = call == u"saveClient, new card" ? std::nullopt : std::optional(QStringLiteral("1001"));
        return kindOf(outcomeOf(p.saveClient(crmUser(), {}, id, QStringLiteral("Marta Kovalenko"))));
    }
    if (call == u"removeClientContact") {
        MiniCrmAPIDataProvider p(fresh());
        return kindOf(outcomeOfVoid(p.removeClientContact(crmUser(), QStringLiteral("1001"))));
    }
    if (call == u"postCallCompletionStatus") {
        PowerDialerAPIDataProvider p(fresh());
        return kindOf(
            outcomeOf(p.postCallCompletionStatus(15, PowerDialerCallCompletionStatus::ok, crmUser())));
    }
    if (call == u"getMessages") {
        MessengerAPIDataProvider p(fresh());
        return kindOf(outcomeOf(p.getMessages(kDialog, std::nullopt)));
    }
    if (call == u"getDialogsWithoutManager") {
        MessengerAPIDataProvider p(fresh());
        return kindOf(outcomeOf(p.getDialogsWithoutManager(kManager)));
    }
    if (call == u"getClientsList") {
        MiniCrmAPIDataProvider p(fresh());
        return kindOf(outcomeOf(p.getClientsList(1, QString(), crmUser())));
    }
    return QStringLiteral("no such call");
}

} // namespace

class TestApiWritesOnce : public QObject
{
    Q_OBJECT

    LocalServiceFixture m_service;

    /// The requests the service got under the fault's key: a JSON-RPC method, or "VERB /path".
    int requestsFor(const QString &key)
    {
        if (!key.contains(u' '))
            return int(m_service.rpcCalls(key).size());
        const QString verb = key.section(u' ', 0, 0);
        int count = 0;
        for (const Json &request : requestsUnder(m_service, key.section(u' ', 1))) {
            if (QString::fromStdString(request.value("method", std::string())) == verb)
                ++count;
        }
        return count;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.errorText())); }
    void init() { QVERIFY(m_service.reset()); }
    void cleanupTestCase() { m_service.stop(); }

    void aDroppedConnection_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("key"); // the fault's key
        QTest::addColumn<bool>("write");
        const auto write = [](const char *call, const char *key) {
            QTest::newRow(call) << QString::fromLatin1(call) << QString::fromLatin1(key) << true;
        };
        // To the customer
        write("sendMessage", "sendMessage");
        write("requestPhoneNumber", "requestPhoneNumber");
        write("requestContactDetails", "requestNeedIntroduce");
        write("initiateNewDialogByManager", "initiateNewDialogByManager");
        write("initiateSmsDialog", "initiateNewSmsDialogByManager");
        // The service's dialogues, the CRM, the status, the agent's settings and session
        write("closeDialog", "closeDialog");
        write("transferDialog", "transferDialog");
        write("assignFreeDialogToManager", "assignFreeDialogToManager");
        write("fillUpMessengerData", "fillUpMessengerData");
        write("setVytSipStatus", "catchVytSipStatus");
        write("saveSettingsToCloud", "saveSettings");
        write("setQEVCallStatisticRedis", "setTelvanoCallStatisticsRedis");
        write("logout", "qevApplicationLogout");
        write("saveClient, new card", "POST /minicrm/contacts");
        write("saveClient, a card's change", "PUT /minicrm/contacts/");
        write("removeClientContact", "DELETE /minicrm/contacts/");
        write("postCallCompletionStatus", "POST /powerdialer/campaign-rows/");
        // Reads
        const auto read = [](const char *call, const char *key) {
            QTest::newRow(call) << QString::fromLatin1(call) << QString::fromLatin1(key) << false;
        };
        read("getMessages", "getClientHistoryMessages");
        read("getDialogsWithoutManager", "getDialogsWithOutManager");
        read("getClientsList", "GET /minicrm/contacts");
    }

    void aDroppedConnection()
    {
        QFETCH(QString, call);
        QFETCH(QString, key);
        QFETCH(bool, write);
        QVERIFY(m_service.setFault(key, Json { { "drop", true } }));
        const QString failure = runCall(call);
        // A repeat would come at once; give it time to show.
        QTest::qWait(300);
        const int requests = requestsFor(key);
        qInfo("%s: %d requests, %s", qPrintable(call), requests, qPrintable(failure));
        if (write) {
            // (a failed transfer reaches its caller as a plain error with the mapped message)
            const QString expected = call == u"transferDialog"
                ? QStringLiteral("plain:The connection was lost: it is not known whether it arrived")
                : QStringLiteral("DeliveryUnknown");
            QCOMPARE(failure, expected);
            QCOMPARE(requests, 1);
        } else {
            QCOMPARE(failure, QStringLiteral("ConnectionLost"));
            QVERIFY2(requests >= 1, qPrintable(QString::number(requests)));
        }
    }
};

QTEST_GUILESS_MAIN(TestApiWritesOnce)
#include "tst_api_writes_once.moc"
