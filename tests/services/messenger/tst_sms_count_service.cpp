// What an SMS costs while the agent types it: the 7-bit alphabet with its extension table,
// the switch to UCS-2, the segment sizes of a concatenated SMS and the six-segment limit.

#include "services/messenger/sms_count_service.h"

#include <QTest>

using namespace qv;

namespace {

// A repeated one-unit piece puts a row exactly on a segment boundary, for example "a" times 160
// against "a" times 161.
QString repeat(const QString &piece, int times)
{
    return piece.repeated(times);
}

} // namespace

// The rows of counts_data() drive counts(), which puts the same text to the four queries of a
// counter. alphabets() pins the table sizes that two rows rely on: 127 basic characters cost 127,
// and 9 extension characters cost 18.
class TstSmsCountService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void alphabets()
    {
        // GSM 03.38 has 128 basic positions, and one of them is the escape to the extension table,
        // hence 127.
        QCOMPARE(SMSCountService::basicCharacters().size(), 127);
        QCOMPARE(SMSCountService::extensionCharacters().size(), 9);
    }

    void counts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("characters");
        QTest::addColumn<int>("segments");
        QTest::addColumn<bool>("exceeded");
        QTest::addColumn<bool>("gsm");

        const QString a = QStringLiteral("a");
        const QString cyr = QStringLiteral("ж");
        // No text means no segment rather than one. The last column is not compared here, because
        // counts() skips it for an empty text.
        QTest::newRow("empty") << QString() << 0 << 0 << false << true;
        QTest::newRow("plain GSM") << QStringLiteral("Hello, world!") << 13 << 1 << false << true;
        QTest::newRow("45 GSM characters") << repeat(a, 45) << 45 << 1 << false << true;
        QTest::newRow("GSM 160") << repeat(a, 160) << 160 << 1 << false << true;
        // One character past 160 makes the SMS concatenated, and its segments then hold 153
        // characters each: 306 = 2 * 153, and 918 = 6 * 153.
        QTest::newRow("GSM 161") << repeat(a, 161) << 161 << 2 << false << true;
        QTest::newRow("GSM 306") << repeat(a, 306) << 306 << 2 << false << true;
        QTest::newRow("GSM 307") << repeat(a, 307) << 307 << 3 << false << true;
        QTest::newRow("GSM 918: six segments") << repeat(a, 918) << 918 << 6 << false << true;
        // The limit trips at the seventh segment, and the count is still reported as 7 instead of
        // being cut to 6.
        QTest::newRow("GSM 919: seventh segment") << repeat(a, 919) << 919 << 7 << true << true;
        QTest::newRow("braces billed twice") << QStringLiteral("{}") << 4 << 1 << false << true;
        QTest::newRow("every extension character")
            << SMSCountService::extensionCharacters() << 18 << 1 << false << true;
        QTest::newRow("158 basic and a euro sign")
            << repeat(a, 158) + QStringLiteral("€") << 160 << 1 << false << true;
        // The euro sign costs two, so 159 + 2 = 161 and a second segment starts, although the text
        // has 160 characters.
        QTest::newRow("159 basic and a euro sign")
            << repeat(a, 159) + QStringLiteral("€") << 161 << 2 << false << true;
        QTest::newRow("every basic character")
            << SMSCountService::basicCharacters() << 127 << 1 << false << true;
        QTest::newRow("capital C cedilla, line feed, carriage return")
            << QStringLiteral("Ç\n\r") << 3 << 1 << false << true;
        QTest::newRow("small c cedilla is UCS-2") << QStringLiteral("ça") << 2 << 1 << false << false;
        QTest::newRow("form feed is UCS-2") << QStringLiteral("a\fb") << 3 << 1 << false << false;
        // 101 units in UCS-2 exceed the 70 of a single SMS, so segments of 67 apply and two are
        // needed.
        QTest::newRow("one Cyrillic letter switches a GSM text")
            << repeat(a, 100) + cyr << 101 << 2 << false << false;
        QTest::newRow("extension characters in UCS-2 count once")
            << QStringLiteral("{}") + cyr << 3 << 1 << false << false;
        QTest::newRow("UCS-2 70") << repeat(cyr, 70) << 70 << 1 << false << false;
        QTest::newRow("UCS-2 71") << repeat(cyr, 71) << 71 << 2 << false << false;
        QTest::newRow("UCS-2 134") << repeat(cyr, 134) << 134 << 2 << false << false;
        QTest::newRow("UCS-2 135") << repeat(cyr, 135) << 135 << 3 << false << false;
        QTest::newRow("UCS-2 402: six segments") << repeat(cyr, 402) << 402 << 6 << false << false;
        QTest::newRow("UCS-2 403: seventh segment") << repeat(cyr, 403) << 403 << 7 << true << false;
        // A QString holds this emoji as a surrogate pair, so 69 + 2 = 71 units, one above the
        // single-segment limit.
        QTest::newRow("emoji is two UCS-2 units")
            << repeat(a, 69) + QStringLiteral("😀") << 71 << 2 << false << false;
        QTest::newRow("emoji alone") << QStringLiteral("😀") << 2 << 1 << false << false;
    }

    void counts()
    {
        QFETCH(QString, text);
        QFETCH(int, characters);
        QFETCH(int, segments);
        QFETCH(bool, exceeded);
        QFETCH(bool, gsm);
        const SMSCountService counter;
        QCOMPARE(counter.textCount(text), characters);
        QCOMPARE(counter.smsCount(text), segments);
        QCOMPARE(counter.isSmsLimitExceeded(text), exceeded);
        if (!text.isEmpty())
            QCOMPARE(counter.isGsmCompatible(text), gsm);
    }
};

QTEST_GUILESS_MAIN(TstSmsCountService)
#include "tst_sms_count_service.moc"
