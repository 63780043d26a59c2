// The caller data: the store's key of a number, a SIP address or a name, and what is stored
// under one form of a number is found under its other forms (short, internal and full
// numbers alike); the telephony controller's caller-data unit writing what it learns into
// the listed calls and asking for the names it lacks.

#include "bloc/voip/voip_caller_data.h"
#include "repositories/telephony_data_store_repository.h"
#include "support/quiet_unit_host.h"

#include <QObject>
#include <QTest>

using namespace qv;
using namespace voip_internal;
using namespace qv::test;

namespace {

ExtendedCall callOf(const QString &id, const QString &number, const std::optional<QString> &name = {})
{
    ExtendedCall::Fields f;
    f.callId = id;
    f.number = number;
    f.clientName = name;
    return ExtendedCall(f);
}

/// The caller-data unit over a store and a state of its own, recording what it raises.
struct CallerDataRig
{
    QObject owner;
    TelephonyDataStoreRepository store { TelephonyDataStoreRepository::ContactBookSource(
        []() -> std::optional<ContactBook> { return std::nullopt; }) };
    VoIPState state;
    QList<VoIPCallerData::Request> raised;
    VoIPCallerData unit { &store, nullptr,
        quietUnitHost<VoIPState, VoIPCallerData::Request>(&owner, &state, &raised) };

    void list(const ExtendedCall &call, bool active = false)
    {
        state.calls = state.calls.with(call);
        if (active)
            state.activeCall = call;
    }
};

} // namespace

class TstVoipCallerData : public QObject
{
    Q_OBJECT

private:
    static TelephonyDataStoreRepository store()
    {
        return TelephonyDataStoreRepository(TelephonyDataStoreRepository::ContactBookSource(
            []() -> std::optional<ContactBook> { return std::nullopt; }));
    }

private Q_SLOTS:
    void keys_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("key");
        QTest::newRow("extension") << "201"
                                   << "201";
        QTest::newRow("five characters") << "+1234"
                                         << "+1234";
        QTest::newRow("six digits") << "123456"
                                    << "123456";
        QTest::newRow("seven digits, formatted") << "555-01 23"
                                                 << "5550123";
        QTest::newRow("eight digits with a plus") << "+12345678"
                                                  << "12345678";
        QTest::newRow("nine digits") << "305550123"
                                     << "305550123";
        QTest::newRow("full international number") << "+49 30 555 0123"
                                                   << "305550123";
        QTest::newRow("SIP address") << "sip:agent7@pbx.example.com"
                                     << "agent7";
        QTest::newRow("a name") << "Анна"
                                << "Анна";
    }

    void keys()
    {
        QFETCH(QString, number);
        QTEST(TelephonyDataStoreRepository::keyOf(number), "key");
    }

    // Stored under one form, found under another; a different number stays unknown.
    void storedAndFound_data()
    {
        QTest::addColumn<QString>("storedAs");
        QTest::addColumn<QString>("foundAs");
        QTest::addColumn<bool>("found");
        QTest::newRow("six digits") << "123456"
                                    << "12-34-56" << true;
        QTest::newRow("seven digits") << "5550123"
                                      << "555 0123" << true;
        QTest::newRow("eight digits") << "+12345678"
                                      << "12345678" << true;
        QTest::newRow("eight digits, another number") << "12345678"
                                                      << "12345679" << false;
        QTest::newRow("with and without the country code") << "+493055501234"
                                                           << "03055501234" << true;
        QTest::newRow("extension") << "201"
                                   << "201" << true;
    }

    void storedAndFound()
    {
        QFETCH(QString, storedAs);
        QFETCH(QString, foundAs);
        QFETCH(bool, found);
        TelephonyDataStoreRepository data = store();
        data.setTelephonyData(storedAs, TelephonyData::dummy(QStringLiteral("Petra Caller")));
        QCOMPARE(data.size(), 1);
        QCOMPARE(data.getTelephonyData(foundAs).name() == QStringLiteral("Petra Caller"), found);
        data.clear();
        QCOMPARE(data.size(), 0);
    }

    // What the call headers tell is stored under the number and written into its call (and
    // the active call when it is that one); a number with no call is stored only.
    void headersReachTheCall_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("changed");
        QTest::newRow("listed, active") << "+493055500123" << true << true;
        QTest::newRow("listed, waiting") << "+493055500123" << false << true;
        QTest::newRow("no call of that number") << "+493055500999" << false << false;
    }

    void headersReachTheCall()
    {
        QFETCH(QString, number);
        QFETCH(bool, active);
        QFETCH(bool, changed);
        CallerDataRig rig;
        rig.list(callOf(QStringLiteral("A"), QStringLiteral("+493055500123")), active);
        const std::optional<VoIPState> next = rig.unit.setClientDataFromTelephony(
            rig.state, { number, QStringLiteral("visitor-9"), QString(), QStringLiteral("3055500100") });
        const TelephonyData stored = rig.store.getTelephonyData(number);
        QCOMPARE(stored.clientId(), QStringLiteral("visitor-9"));
        QCOMPARE(stored.to(), QStringLiteral("3055500100"));
        QCOMPARE(stored.name(), number);
        QCOMPARE(next.has_value(), changed);
        if (!changed)
            return;
        const ExtendedCall call = *next->calls.value(QStringLiteral("A"));
        QCOMPARE(call.clientId(), std::optional<QString>(QStringLiteral("visitor-9")));
        QCOMPARE(call.to(), QStringLiteral("3055500100"));
        QCOMPARE(call.from(), QString());
        QCOMPARE(next->activeCall.has_value(), active);
        if (active)
            QCOMPARE(*next->activeCall, call);
    }

    // A name reaches the call of its number and the active call; the CRM's links merge into
    // the call's CRM data.
    void namesAndCrmLinksReachTheCall()
    {
        CallerDataRig rig;
        rig.list(callOf(QStringLiteral("A"), QStringLiteral("+493055500123")), true);
        std::optional<VoIPState> next = rig.unit.setClientNameToCall(
            rig.state, { QStringLiteral("+493055500123"), QStringLiteral("Petra") });
        QVERIFY(next);
        QCOMPARE(next->calls.value(QStringLiteral("A"))->clientName(), std::optional<QString>("Petra"));
        QCOMPARE(next->activeCall->clientName(), std::optional<QString>("Petra"));
        QVERIFY(
            !rig.unit.setClientNameToCall(rig.state, { QStringLiteral("999"), QStringLiteral("Nobody") }));

        rig.state = *next;
        CRMCallData::Fields contact;
        contact.id = 301;
        contact.contactLink = QStringLiteral("c/301");
        next
            = rig.unit.setCrmDataToCall(rig.state, { QStringLiteral("+493055500123"), CRMCallData(contact) });
        QVERIFY(next);
        QCOMPARE(
            next->calls.value(QStringLiteral("A"))->crmCallData()->contactLink(), QStringLiteral("c/301"));
        rig.state = *next;
        CRMCallData::Fields deal;
        deal.dealLink = QStringLiteral("d/7");
        next = rig.unit.setCrmDataToCall(rig.state, { QStringLiteral("+493055500123"), CRMCallData(deal) });
        const CRMCallData merged = *next->calls.value(QStringLiteral("A"))->crmCallData();
        QCOMPARE(merged.contactLink(), QStringLiteral("c/301"));
        QCOMPARE(merged.dealLink(), QStringLiteral("d/7"));
        QCOMPARE(merged.id(), std::optional<qint64>(301));
        QVERIFY(!rig.unit.setCrmDataToCall(rig.state, { QStringLiteral("999"), CRMCallData() }));
    }

    // Colleagues are extensions of at most five characters and SIP logins.
    void colleagueNumbers_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("colleague");
        QTest::newRow("extension") << "201" << true;
        QTest::newRow("five characters") << "+1234" << true;
        QTest::newRow("SIP login") << "sip:agent7@pbx.example.com" << true;
        QTest::newRow("outside number") << "+493055500123" << false;
    }

    void colleagueNumbers()
    {
        QFETCH(QString, number);
        QTEST(VoIPCallerData::isColleagueNumber(number), "colleague");
    }

    // Once the contact book has loaded, only the unnamed colleagues' calls are looked up
    // again; a colleague's lookup names a listed call from the store and nothing else.
    void colleaguesAreLookedUpOnceTheContactBookLoads()
    {
        CallerDataRig rig;
        rig.list(callOf(QStringLiteral("A"), QStringLiteral("+493055500123")));
        rig.list(callOf(QStringLiteral("B"), QStringLiteral("201")));
        rig.list(callOf(QStringLiteral("C"), QStringLiteral("202"), QStringLiteral("Named")));
        rig.unit.contactBookLoaded(rig.state);
        QCOMPARE(rig.raised.size(), 1);
        const auto lookUp = std::get<GetCrmDataByNumberVoIPEvent>(rig.raised.takeFirst());
        QCOMPARE(lookUp.callId, QStringLiteral("B"));
        QCOMPARE(lookUp.number, QStringLiteral("201"));

        QCoro::waitFor(rig.unit.lookUp(lookUp, [] { return false; }));
        QVERIFY(rig.raised.isEmpty()); // nothing stored under 201 yet
        rig.store.setTelephonyData(
            QStringLiteral("201"), TelephonyData::dummy(QStringLiteral("Anna Colleague")));
        QCoro::waitFor(rig.unit.lookUp({ QStringLiteral("X"), QStringLiteral("201") }, [] { return false; }));
        QVERIFY(rig.raised.isEmpty()); // no call listed under X
        QCoro::waitFor(rig.unit.lookUp(lookUp, [] { return false; }));
        QCOMPARE(rig.raised.size(), 1);
        const auto named = std::get<SetClientNameToCallVoIPEvent>(rig.raised.first());
        QCOMPARE(named.number, QStringLiteral("201"));
        QCOMPARE(named.clientName, QStringLiteral("Anna Colleague"));
    }
};

QTEST_GUILESS_MAIN(TstVoipCallerData)
#include "tst_voip_caller_data.moc"
