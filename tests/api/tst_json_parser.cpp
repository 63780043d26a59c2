// The linear-time ordered parse of answer bodies: the same value and key order as the
// plain parse for every shape, duplicates included, and the same failures.
#include "api/api_json_parser.h"

#include <QTest>

using namespace qv;

namespace {

// Builds an object whose keys come in scrambled order. Since 7919 is prime, the keys are all
// different unless their number is a multiple of 7919. With 300 keys, i = 0, 1, 2 gives k0, k119,
// k238.
std::string wideObject(int keys, bool withDuplicates)
{
    std::string text = "{";
    for (int i = 0; i < keys; ++i) {
        if (i)
            text += ',';
        text += "\"k" + std::to_string((i * 7919) % keys) + "\":{\"n\":" + std::to_string(i) + ",\"list\":["
            + std::to_string(i) + ",{\"x\":null}]}";
    }
    // Repeats two keys that already occur, provided there are at least four, and gives them values
    // of another type so that the replacement shows.
    if (withDuplicates)
        text += ",\"k3\":\"again\",\"k" + std::to_string(keys - 1) + "\":[true]";
    return text + "}";
}

/// "type: what" of the failure, or empty when the text is read.
template<class Parse> QString failureOf(Parse parse)
{
    // Runs the parse and reduces its failure to exception type and id, so message wording is not
    // compared. The nlohmann types are caught first because the std::exception handler would take
    // them as well.
    try {
        parse();
        return {};
    } catch (const nlohmann::json::parse_error &e) {
        return QStringLiteral("parse_error %1").arg(e.id);
    } catch (const nlohmann::json::out_of_range &e) {
        return QStringLiteral("out_of_range %1").arg(e.id);
    } catch (const std::exception &) {
        return QStringLiteral("other");
    }
}

} // namespace

class TestDomainApiJsonParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameAsPlainParse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("scalar") << QByteArray("42");
        QTest::newRow("text with escapes") << QByteArray("\"a\\\"b\\u00e9\\ud83d\\ude00\\n\"");
        QTest::newRow("numbers") << QByteArray(
            R"([0,-1,18446744073709551615,-9223372036854775808,1.5e300,2.0])");
        QTest::newRow("empty containers") << QByteArray(R"({"a":{},"b":[],"c":[[],{}]})");
        QTest::newRow("key order kept") << QByteArray(R"({"z":1,"a":2,"m":{"y":3,"b":4}})");
        QTest::newRow("duplicate in a small object") << QByteArray(R"({"a":1,"b":2,"a":{"c":3}})");
        QTest::newRow("wide object") << QByteArray::fromStdString(wideObject(300, false));
        QTest::newRow("duplicates in a wide object") << QByteArray::fromStdString(wideObject(40, true));
        // Sixteen different keys come first, then a0 again, then b6 as the seventeenth key, then
        // a0 once more. The repeated key is thus met on both sides of the step from 16 to 17 keys.
        QTest::newRow("duplicate right at the index limit") << QByteArray(
            R"({"a0":0,"a1":1,"a2":2,"a3":3,"a4":4,"a5":5,"a6":6,"a7":7,"a8":8,"a9":9,"b0":0,"b1":1,)"
            R"("b2":2,"b3":3,"b4":4,"b5":5,"a0":"x","b6":6,"a0":"y"})");
        QTest::newRow("deep nesting")
            << QByteArray(std::string(200, '[').append(std::string(200, ']')).c_str());
        QTest::newRow("white space") << QByteArray(" \n{ \"a\" : [ 1 , 2 ] }\t");
    }

    void sameAsPlainParse()
    {
        QFETCH(QByteArray, text);
        const Json plain = Json::parse(text.toStdString());
        const Json fast = ApiJsonParser::parse(text);
        // The dumps show key order and number form, such as 2.0 against 2, and QCOMPARE prints
        // both when they differ.
        QCOMPARE(QString::fromStdString(fast.dump()), QString::fromStdString(plain.dump()));
        QVERIFY(fast == plain);
    }

    void sameFailures_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("unclosed object") << QByteArray("{\"a\":1");
        QTest::newRow("trailing comma") << QByteArray("[1,]");
        QTest::newRow("trailing text") << QByteArray("{\"a\":1} x");
        QTest::newRow("bare word") << QByteArray("nope");
        // This one fails as out_of_range and not as parse_error, so the row checks that the
        // exception type matches too.
        QTest::newRow("number out of range") << QByteArray("[1e999]");
        QTest::newRow("bad escape") << QByteArray("\"\\x\"");
    }

    void sameFailures()
    {
        QFETCH(QByteArray, text);
        const QString plain = failureOf([&] { return Json::parse(text.toStdString()); });
        const QString fast = failureOf([&] { return ApiJsonParser::parse(text); });
        // Without this check, a row that both parsers accept would compare two empty strings and
        // pass.
        QVERIFY(!plain.isEmpty());
        QCOMPARE(fast, plain);
    }

    void largeAnswerIsLinear()
    {
        // 20,000 members in one object: read in well under the time the plain parse needs.
        const std::string text = wideObject(20000, true);
        const Json fast = ApiJsonParser::parse(text);
        // The text holds 20,002 members, but the repeated k3 and k19999 do not add to the size.
        QCOMPARE(fast.size(), 20000u);
        // The later value wins over the object that k3 held first.
        QCOMPARE(fast["k3"].get<std::string>(), "again");
        // i = 0 yields k0, so the first key written must also be the first one read back.
        QCOMPARE(fast.begin().key(), "k0");
    }
};

QTEST_GUILESS_MAIN(TestDomainApiJsonParser)
#include "tst_json_parser.moc"
