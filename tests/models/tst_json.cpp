// The shared JSON reading rules: the nesting limit of every parser that reads outside text,
// whole numbers beyond 64 bits, and the text forms that records read and write.
#include "data_providers/store_data_providers/local_storages/preferences_file.h"
#include "data_providers/store_data_providers/local_storages/store_error.h"
#include "models/json.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <functional>
#include <limits>

using namespace qv;

// The data tables keep Json values in columns, which go through QMetaType. The macro has to stand
// at global scope, outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(qv::Json)

namespace {

/// An object holding `depth` lists nested in one another (depth + 1 levels in all).
QByteArray nested(int depth)
{
    // For depth 2 the text is {"a":[[]]}: the object and two lists, three levels. With depth 0 the
    // value is missing and the text is no valid JSON, so callers pass at least 1.
    return "{\"a\":" + QByteArray(depth, '[') + QByteArray(depth, ']') + '}';
}

} // namespace

class TestModelsCoreJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nestingLimit_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("accepted");
        for (const char *reader : { "parseJson", "parseJsonText", "preferences file" }) {
            const QString name = QString::fromLatin1(reader);
            // The object is a level too: maxJsonDepth - 1 lists make exactly maxJsonDepth levels
            // and must pass, while maxJsonDepth lists make one level more and must be refused.
            QTest::addRow("%s, at the limit", reader) << name << (maxJsonDepth - 1) << true;
            QTest::addRow("%s, one level beyond", reader) << name << maxJsonDepth << false;
            QTest::addRow("%s, 100,000 levels", reader) << name << 100000 << false;
        }
    }

    // Each reader reports a refusal with an exception type of its own, and just that type is
    // caught. Any other exception leaves the function and fails the row.
    void nestingLimit()
    {
        QFETCH(QString, reader);
        QFETCH(int, depth);
        QFETCH(bool, accepted);
        const QByteArray text = nested(depth);
        bool failed = false;
        if (reader == u"parseJson") {
            try {
                QVERIFY(parseJson(text).is_object());
            } catch (const JsonDecodeError &error) {
                failed = true;
                QCOMPARE(error.record(), QStringLiteral("json"));
            }
        } else if (reader == u"parseJsonText") {
            try {
                QVERIFY(parseJsonText(text.constData(), text.constData() + text.size()).is_object());
            } catch (const Json::parse_error &) {
                failed = true;
            }
        } else {
            // A preferences file written by someone else is outside text too.
            QTemporaryDir dir;
            const QString path = dir.filePath(QString::fromLatin1(preferencesFileName));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
            // Closed before the reader opens the same path, so that no part of the text is still
            // in the write buffer.
            file.close();
            PreferencesFile preferences(path);
            try {
                preferences.open();
                // The one entry is the top-level key "a"; the lists below it do not add to the
                // count.
                QCOMPARE(preferences.count(), 1);
            } catch (const StoreFormatError &) {
                failed = true;
            }
        }
        // Checks both directions at once: a refused row must have thrown, and an accepted row must
        // not have.
        QCOMPARE(failed, !accepted);
    }

    void wholeNumbers_data()
    {
        QTest::addColumn<Json>("value");
        QTest::addColumn<bool>("isWhole");
        QTest::addColumn<qint64>("number");
        constexpr qint64 largest = std::numeric_limits<qint64>::max();
        constexpr qint64 smallest = std::numeric_limits<qint64>::min();
        QTest::newRow("zero") << Json(0) << true << qint64(0);
        QTest::newRow("negative") << Json(-32000) << true << qint64(-32000);
        // The cast stores 9223372036854775807 as an unsigned JSON number. It still fits qint64, so
        // the range has to decide, not the stored kind.
        QTest::newRow("largest signed") << Json(std::uint64_t(largest)) << true << largest;
        QTest::newRow("smallest signed") << Json(smallest) << true << smallest;
        // 9223372036854775808 is one above the largest qint64; a bare cast would turn it into a
        // negative number. In rows that are not whole the last column is a filler that is not
        // compared.
        QTest::newRow("2^63") << Json(std::uint64_t(largest) + 1) << false << qint64(0);
        QTest::newRow("2^64 - 1") << Json(std::numeric_limits<std::uint64_t>::max()) << false << qint64(0);
        QTest::newRow("2^64 - 1, parsed") << Json::parse("18446744073709551615") << false << qint64(0);
        QTest::newRow("2^64, parsed (a real)") << Json::parse("18446744073709551616") << false << qint64(0);
        QTest::newRow("real") << Json(2.5) << false << qint64(0);
        QTest::newRow("text") << Json("7") << false << qint64(0);
        QTest::newRow("null") << Json() << false << qint64(0);
    }

    void wholeNumbers()
    {
        QFETCH(Json, value);
        QFETCH(bool, isWhole);
        QFETCH(qint64, number);
        QCOMPARE(wholeNumberOf(value), isWhole ? std::optional<qint64>(number) : std::nullopt);

        // The strict reader refuses what is no whole number of 64 signed bits, with the key named.
        const Json object { { "id", value } };
        const JsonReader reader(object, QStringLiteral("Record"));
        if (isWhole) {
            QCOMPARE(reader.requireInt("id"), number);
            QCOMPARE(reader.optNullableInt("id"), std::optional<qint64>(number));
            return;
        }
        QVERIFY_THROWS_EXCEPTION(JsonReadError, reader.requireInt("id"));
        // Null is left out here: the strict reader must throw for it, but the nullable one is not
        // held to that.
        if (!value.is_null())
            QVERIFY_THROWS_EXCEPTION(JsonReadError, reader.optNullableInt("id"));
        // Of the refused rows, 2^63 and both 2^64 - 1 rows get here. 2^64 was parsed as a real, so
        // it is a wrong kind and not a range error.
        if (value.is_number_integer()) {
            // Called once more because the macro above does not hand over the exception, whose key
            // and message are checked here.
            try {
                reader.requireInt("id");
            } catch (const JsonReadError &error) {
                QCOMPARE(error.key(), QStringLiteral("id"));
                QVERIFY(QString::fromUtf8(error.what()).contains(QStringLiteral("out of range")));
            }
        }
    }

    void textForms_data()
    {
        QTest::addColumn<Json>("value");
        QTest::addColumn<QString>("text");
        // A text on its own loses its quotes, while the same kind of value inside a list or object
        // keeps them, as in [1,"a"].
        QTest::newRow("text") << Json("sip-1001") << "sip-1001";
        QTest::newRow("whole number") << Json(1001) << "1001";
        QTest::newRow("real") << Json(2.5) << "2.5";
        QTest::newRow("flag") << Json(true) << "true";
        QTest::newRow("null") << Json() << "null";
        QTest::newRow("list") << Json::array({ 1, "a" }) << R"([1,"a"])";
        QTest::newRow("object") << Json { { "id", nullptr } } << R"({"id":null})";
    }

    void textForms()
    {
        QFETCH(Json, value);
        QFETCH(QString, text);
        QCOMPARE(jsonTextForm(value), text);
        // A list read item by item in text form keeps every item, whatever its kind.
        const Json object { { "list", Json::array({ value, "last" }) } };
        // The second item shows that reading goes on after the first. In the null row the result
        // is "null" and "last", so a null takes its place in the list as text.
        QCOMPARE(JsonReader(object, QStringLiteral("Record")).requireTextFormList("list"),
            (QStringList { text, QStringLiteral("last") }));
    }

    void optionalTexts()
    {
        QVERIFY(optionalText(QStringLiteral("a")) == Json("a"));
        // A default QString is still a present text and becomes "", whereas an absent optional
        // becomes JSON null.
        QVERIFY(optionalText(QString()) == Json(""));
        QVERIFY(optionalText(std::nullopt).is_null());
    }
};

QTEST_GUILESS_MAIN(TestModelsCoreJson)
#include "tst_json.moc"
