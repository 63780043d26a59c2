/*
 * Checks how a typed phone number is matched to a country row and spaced out by that row's mask.
 * The first test holds the table itself to its size, order and shape; the data-driven ones then
 * feed apply() and sanitize() with input and compare the exact text. The last goes through the QML
 * wrapper, which must give the same formatting as the C++ calls. The tests keep no state between
 * them.
 */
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
        // Fixed positions pin the order of the rows as well as their content, so inserting or
        // moving a row before one of these fails here.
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
            // The mask of this row is "### ### ###", with no "+" or dialling code in it, so the
            // mask rules below cannot hold. Its name and codes have been checked by now.
            if (row.countryCode == QLatin1String("RW"))
                continue;
            // "+" and one "#" per digit of the dialling code, then groups of "#".
            const QString head = QLatin1Char('+') + QString(row.phoneCode.size() - 1, QLatin1Char('#'));
            QVERIFY2(row.mask.startsWith(head), qPrintable(row.countryCode + ": " + row.mask));
            // A mask may end after the code, but no literal digit may follow it there.
            QVERIFY2(row.mask.size() == head.size() || !row.mask.at(head.size()).isDigit(),
                qPrintable(row.countryCode));
            // Digits left for the number after the code: "+## # ### ####" with "+06" has ten "#",
            // less two for the code, which gives 8.
            const int digits = row.mask.count(QLatin1Char('#')) - int(row.phoneCode.size() - 1);
            QVERIFY2(digits >= 4 && digits <= 12, qPrintable(row.countryCode + ": " + row.mask));
        }
    }

    void apply_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("country"); // empty: no row chosen
        auto row = [](const char *tag, const char *input, const char *phone, const char *country) {
            QTest::newRow(tag) << QString::fromUtf8(input) << QString::fromUtf8(phone)
                               << QString::fromUtf8(country);
        };

        row("UA spaced", "+380 67 123 45 67", "380 67 123 4567", "UA");
        row("UA partial", "3806", "380 6", "UA");
        // A digit beyond the mask is kept, set apart by a space, not dropped.
        row("UA surplus", "3806712345678", "380 67 123 4567 8", "UA");
        row("US", "12025550123", "1 (202) 555 0123", "US");
        row("US 416", "14165551234", "1 (416) 555 1234", "US");
        row("CA alt", "12045551234", "1 (204) 555 1234", "CA");
        row("AS alt", "16845551234", "1 (684) 555 1234", "AS");
        row("PR", "19395551234", "1939 555 1234", "PR");
        // The leading 8 is rewritten to 7 and the other digits stay. The "VN beats RU alt" row
        // guards the limit of this: 84 also begins with 8 but must keep it.
        row("RU 8 to 7", "89161234567", "7 (916) 123-45-67", "RU");
        row("KZ first +7", "74951234567", "7 (495) 123 4567", "KZ");
        row("KZ 87 to 77", "87011234567", "7 (701) 123 4567", "KZ");
        // The three rows on 44 part by the digits after the code: 7911 takes a mask of its own,
        // 77009 goes to GG, and 2071 keeps the plain GB grouping.
        row("GB alt", "447911123456", "44 7911 123456", "GB");
        row("GG alt", "447700900123", "44 (7) 7009 00123", "GG");
        row("GB plain", "442071234567", "44 2071 234567", "GB");
        row("PL", "48123456789", "48 12 345 6789", "PL");
        row("BY", "375291234567", "375 (29) 123-45-67", "BY");
        row("RW", "250788123456", "250 788 123 456", "RW");
        row("HU alt row", "06301234567", "06 3 012 3456 7", "HU");
        row("VN beats RU alt", "84912345678", "84 912 345 678", "VN");
        row("DE", "+49 30 123456789", "49 30 123456789", "DE");
        row("FR", "33612345678", "33 6 12 34 56 78", "FR");
        row("BR", "5511912345678", "55 (11) 9123-4567 8", "BR");
        row("YT alt", "262639123456", "262 639 12 34 56", "YT");
        row("RE alt", "262692123456", "262 692 12 34 56", "RE");
        row("RE plain +262 is Mayotte", "262123456789", "262 123 45 67 89", "YT");
        row("BG", "359888123456", "359 888 123 456", "BG");
        row("one digit", "1", "1", "US");
        // Punctuation appears only once a digit follows it: "1" stays bare, "12" opens the
        // bracket, and nothing closes it yet.
        row("mask stops", "12", "1 (2", "US");
        row("brackets, +79 is Russia", "+7 (916) 123-45-67", "7 (916) 123-45-67", "RU");
        row("empty", "", "", "");
        row("no digits", "abc +-()", "", "");
        row("unknown code", "0441234567", "+044 123 4567", "");
        // Without a country the raw characters are grouped by 3, 3, 4 and 4, punctuation and
        // spaces counted: "(04", "4) ", "123-", "45-6", "7".
        row("unknown raw input", "(044) 123-45-67", "+(04 4)  123- 45-6 7", "");
        row("unknown long", "00012345678901234", "+000 123 4567 8901 234", "");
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
            // No match leaves all three fields unset, and the phone text is then the whole result.
            QVERIFY(!result.countryCode && !result.countryName && !result.mask);
        } else {
            // A failed check leaves the function, so the dereference below is reached only when a
            // country was found.
            QVERIFY(result.hasCountry());
            QCOMPARE(*result.countryCode, country);
            QVERIFY(result.countryName && result.mask);
        }
    }

    void alternativeRowKeepsItsOwnFields()
    {
        // Expects the name, code and mask of the alternative row, although apply() reports the
        // plain country code "HU" for this number.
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
        // Arabic-Indic digits are digits to Unicode, and QChar::isDigit() would accept them; only
        // 0 to 9 may pass.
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
        // An unknown number yields a map with "phone" alone: the country keys are left out, not
        // present with empty values.
        QCOMPARE(unknown.size(), 1);
        QCOMPARE(unknown.value(QStringLiteral("phone")).toString(), QStringLiteral("+044 123 4567"));
    }
};

// Only strings and variants are handled, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestPhoneNumberMask)
#include "tst_ui_phone_number_mask.moc"
