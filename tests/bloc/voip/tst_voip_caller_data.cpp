// The caller-data store: the key of a number, a SIP address or a name, and what is stored
// under one form of a number is found under its other forms (short, internal and full
// numbers alike).

#include "repositories/telephony_data_store_repository.h"

#include <QTest>

using namespace qv;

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
};

QTEST_GUILESS_MAIN(TstVoipCallerData)
#include "tst_voip_caller_data.moc"
