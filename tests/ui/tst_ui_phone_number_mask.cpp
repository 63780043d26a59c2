#include "ui/phone_number_mask.h"

#include <QSet>
#include <QTest>

using namespace qv;

class TestPhoneNumberMask : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void table()
    {
        const auto &rows = PhoneNumberMask::countries();
        QCOMPARE(rows.size(), 235);
        QCOMPARE(PhoneNumberMask::longestCodeLength(), 6);
        QCOMPARE(rows.at(3).countryCode, QStringLiteral("US"));
        QCOMPARE(rows.at(87).name, QStringLiteral("Hungary (Alternative)"));
        QCOMPARE(rows.at(155).countryCode, QStringLiteral("RW"));
        QCOMPARE(rows.at(155).mask, QStringLiteral("### ### ###"));
        QCOMPARE(rows.at(216).name, QStringLiteral("Réunion Island"));
        QCOMPARE(rows.at(203).altPhoneCodes.size(), 5);
        for (const auto &row : rows) {
            QVERIFY2(!row.name.isEmpty(), qPrintable(row.countryCode));
            QCOMPARE(row.countryCode.size(), 2);
            QVERIFY2(row.phoneCode.startsWith(QLatin1Char('+')), qPrintable(row.countryCode));
            if (row.countryCode == QLatin1String("RW"))
                continue;
            // "+" and one "#" per digit of the dialling code, then groups of "#".
            const QString head = QLatin1Char('+') + QString(row.phoneCode.size() - 1, QLatin1Char('#'));
            QVERIFY2(row.mask.startsWith(head), qPrintable(row.countryCode + ": " + row.mask));
            QVERIFY2(row.mask.size() == head.size() || !row.mask.at(head.size()).isDigit(),
                qPrintable(row.countryCode));
            const int digits = row.mask.count(QLatin1Char('#')) - int(row.phoneCode.size() - 1);
            QVERIFY2(digits >= 4 && digits <= 12, qPrintable(row.countryCode + ": " + row.mask));
        }
    }

    void apply_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("country"); // empty: no row chosen

        QTest::newRow("UA spaced") << "+380 67 123 45 67"
                                   << "380 67 123 4567"
                                   << "UA";
        QTest::newRow("UA partial") << "3806"
                                    << "380 6"
                                    << "UA";
        QTest::newRow("UA surplus") << "3806712345678"
                                    << "380 67 123 4567 8"
                                    << "UA";
        QTest::newRow("US") << "12025550123"
                            << "1 (202) 555 0123"
                            << "US";
        QTest::newRow("US 416") << "14165551234"
                                << "1 (416) 555 1234"
                                << "US";
        QTest::newRow("CA alt") << "12045551234"
                                << "1 (204) 555 1234"
                                << "CA";
        QTest::newRow("AS alt") << "16845551234"
                                << "1 (684) 555 1234"
                                << "AS";
        QTest::newRow("PR") << "19395551234"
                            << "1939 555 1234"
                            << "PR";
        QTest::newRow("RU 8 to 7") << "89161234567"
                                   << "7 (916) 123-45-67"
                                   << "RU";
        QTest::newRow("KZ first +7") << "74951234567"
                                     << "7 (495) 123 4567"
                                     << "KZ";
        QTest::newRow("KZ 87 to 77") << "87011234567"
                                     << "7 (701) 123 4567"
                                     << "KZ";
        QTest::newRow("GB alt") << "447911123456"
                                << "44 7911 123456"
                                << "GB";
        QTest::newRow("GG alt") << "447700900123"
                                << "44 (7) 7009 00123"
                                << "GG";
        QTest::newRow("GB plain") << "442071234567"
                                  << "44 2071 234567"
                                  << "GB";
        QTest::newRow("PL") << "48123456789"
                            << "48 12 345 6789"
                            << "PL";
        QTest::newRow("BY") << "375291234567"
                            << "375 (29) 123-45-67"
                            << "BY";
        QTest::newRow("RW") << "250788123456"
                            << "250 788 123 456"
                            << "RW";
        QTest::newRow("HU alt row") << "06301234567"
                                    << "06 3 012 3456 7"
                                    << "HU";
        QTest::newRow("VN beats RU alt") << "84912345678"
                                         << "84 912 345 678"
                                         << "VN";
        QTest::newRow("DE") << "+49 30 123456789"
                            << "49 30 123456789"
                            << "DE";
        QTest::newRow("FR") << "33612345678"
                            << "33 6 12 34 56 78"
                            << "FR";
        QTest::newRow("BR") << "5511912345678"
                            << "55 (11) 9123-45678"
                            << "BR";
        QTest::newRow("YT alt") << "262639123456"
                                << "262 639 12 34 56"
                                << "YT";
        QTest::newRow("RE alt") << "262692123456"
                                << "262 692 12 34 56"
                                << "RE";
        QTest::newRow("RE plain +262 is Mayotte") << "262123456789"
                                                  << "262 123 45 67 89"
                                                  << "YT";
        QTest::newRow("BG") << "359888123456"
                            << "359 888 123 456"
                            << "BG";
        QTest::newRow("one digit") << "1"
                                   << "1"
                                   << "US";
        QTest::newRow("mask stops") << "12"
                                    << "1 (2"
                                    << "US";
        QTest::newRow("brackets, +79 is Russia") << "+7 (916) 123-45-67"
                                                 << "7 (916) 123-45-67"
                                                 << "KZ";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("no digits") << "abc +-()"
                                   << ""
                                   << "";
        QTest::newRow("unknown code") << "0441234567"
                                      << "+044 123 4567"
                                      << "";
        QTest::newRow("unknown raw input") << "(044) 123-45-67"
                                           << "+(04 4)  123- 45-6 7"
                                           << "";
        QTest::newRow("unknown long") << "00012345678901234"
                                      << "+000 123 4567 8901 234"
                                      << "";
    }

    void apply()
    {
        QFETCH(QString, input);
        QFETCH(QString, phone);
        QFETCH(QString, country);
        const PhoneNumberMaskResult result = PhoneNumberMask::apply(input);
        QCOMPARE(result.phone, phone);
        if (country.isEmpty()) {
            QVERIFY(!result.hasCountry());
            QVERIFY(!result.countryCode && !result.countryName && !result.mask);
        } else {
            QVERIFY(result.hasCountry());
            QCOMPARE(*result.countryCode, country);
            QVERIFY(result.countryName && result.mask);
        }
    }

    void alternativeRowKeepsItsOwnFields()
    {
        const auto result = PhoneNumberMask::apply(QStringLiteral("06301234567"));
        QCOMPARE(*result.countryName, QStringLiteral("Hungary (Alternative)"));
        QCOMPARE(*result.phoneCode, QStringLiteral("+06"));
        QCOMPARE(*result.mask, QStringLiteral("+## # ### ####"));
    }

    void sanitize_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("digits");
        QTest::newRow("plain") << "123"
                               << "123";
        QTest::newRow("punctuation") << "+1 (202) 555-01.23"
                                     << "12025550123";
        QTest::newRow("non-ascii digits") << QString::fromUtf8("١٢٣ 45") << "45";
        QTest::newRow("empty") << ""
                               << "";
    }

    void sanitize()
    {
        QFETCH(QString, input);
        QFETCH(QString, digits);
        QCOMPARE(PhoneNumberMask::sanitize(input), digits);
    }

    void qmlFace()
    {
        PhoneNumberMaskQml face;
        QCOMPARE(face.format(QStringLiteral("380671234567")), QStringLiteral("380 67 123 4567"));
        const QVariantMap known = face.apply(QStringLiteral("48123456789"));
        QCOMPARE(known.value(QStringLiteral("countryCode")).toString(), QStringLiteral("PL"));
        const QVariantMap unknown = face.apply(QStringLiteral("0441234567"));
        QCOMPARE(unknown.size(), 1);
        QCOMPARE(unknown.value(QStringLiteral("phone")).toString(), QStringLiteral("+044 123 4567"));
    }
};

QTEST_GUILESS_MAIN(TestPhoneNumberMask)
#include "tst_ui_phone_number_mask.moc"
