// The fast JSON event reader against nlohmann's SAX parser: for every text both accept or
// both reject it, and an accepted text gives the same events in the same order. Hand-picked
// texts cover the grammar's corners; a few thousand mutations of a real answer catch what
// the picks miss.

#include "api/json_events.h"
#include "models/json.h"

#include <QRandomGenerator>
#include <QTest>

#include <cstring>

using namespace qv;

namespace {

/// Writes each event as a line; stops where `stopAfter` events were taken.
struct Recorder
{
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    std::vector<std::string> events;
    // A negative value means no limit; handlerStops passes 5 to make both readers stop early.
    int stopAfter = -1;

    // Records the event first and checks the limit second, so the event that reaches the limit is
    // still kept: with stopAfter 5 the fifth call returns false and exactly five events remain.
    bool take(std::string event)
    {
        events.push_back(std::move(event));
        return stopAfter < 0 || int(events.size()) < stopAfter;
    }
    bool null() { return take("null"); }
    bool boolean(bool value) { return take(value ? "true" : "false"); }
    bool number_integer(number_integer_t value) { return take("int " + std::to_string(value)); }
    bool number_unsigned(number_unsigned_t value) { return take("uint " + std::to_string(value)); }
    // Records the bit pattern together with the source token. Comparing values would let -0.0 pass
    // for 0.0, while the bits also show a result that is off by one rounding step.
    bool number_float(number_float_t value, const string_t &token)
    {
        // Sixteen hex digits and the closing zero need 17 bytes, so snprintf has room to spare.
        char bits[32];
        std::uint64_t raw = 0;
        std::memcpy(&raw, &value, sizeof raw);
        std::snprintf(bits, sizeof bits, "%016llx", static_cast<unsigned long long>(raw));
        return take("float " + std::string(bits) + " " + token);
    }
    bool string(string_t &value) { return take("string " + value); }
    bool binary(binary_t &) { return take("binary"); }
    // The prefix keeps a key apart from a text with the same content, so a reader that mixes up
    // the two callbacks fails the comparison.
    bool key(string_t &value) { return take("key " + value); }
    // The size hint is dropped here and in start_array, so the two readers may pass different
    // hints without counting as different.
    bool start_object(std::size_t) { return take("{"); }
    bool end_object() { return take("}"); }
    bool start_array(std::size_t) { return take("["); }
    bool end_array() { return take("]"); }
    // Returning false makes nlohmann's sax_parse report failure. Nothing is recorded, so error
    // positions and messages are not part of the comparison.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }
};

struct Reading
{
    bool accepted = false;
    std::vector<std::string> events;
};

Reading fast(const QByteArray &text, int stopAfter = -1)
{
    Recorder recorder;
    recorder.stopAfter = stopAfter;
    Reading reading;
    // The range is given by size, not by a closing zero, so zero bytes inside the text reach the
    // reader too.
    reading.accepted = parseJsonEvents(text.constData(), text.constData() + text.size(), recorder);
    reading.events = std::move(recorder.events);
    return reading;
}

Reading reference(const QByteArray &text, int stopAfter = -1)
{
    Recorder recorder;
    recorder.stopAfter = stopAfter;
    Reading reading;
    // The final true is the strict flag: input left over after the first value is an error, which
    // the "trailing text" and "two values" rows depend on.
    reading.accepted = Json::sax_parse(
        text.constData(), text.constData() + text.size(), &recorder, Json::input_format_t::json, true);
    reading.events = std::move(recorder.events);
    return reading;
}

QByteArray sampleAnswer()
{
    return QByteArray(
        "{\"id\":\"1\",\"jsonrpc\":\"2.0\",\"result\":[{\"id\":\"d-1\",\"external_chat_id\":\"e-1\","
        "\"userName\":\"u\",\"integrationName\":\"telegram\",\"googleClientId\":\"GA1.1.7\","
        "\"fio\":\"Марта \\\"К\\\" 😀\",\"phone\":\"+380441230007\",\"lastMessage\":\"Дякую!\\n\","
        "\"lastMessageMediaType\":null,\"direction\":\"1\",\"transferredByFio\":null,"
        "\"lastMessageTime\":1765000000,\"unreadCount\":-3,\"rate\":-1.5e-3,\"ok\":true,"
        "\"list\":[0,[],{},false]}]}");
}

// Builds the failure message. Percent encoding keeps control characters and broken UTF-8 visible,
// and the event counts hint at where the readers part.
QString describe(const QByteArray &text, const Reading &ours, const Reading &theirs)
{
    const auto side = [](const Reading &reading) {
        return (reading.accepted ? QStringLiteral("accepts") : QStringLiteral("rejects"))
            + QStringLiteral(" (") + QString::number(reading.events.size()) + QStringLiteral(" events)");
    };
    return QString::fromLatin1(text.toPercentEncoding()) + QStringLiteral(": fast ") + side(ours)
        + QStringLiteral(", reference ") + side(theirs);
}

} // namespace

class TstJsonEvents : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameAsReference_data()
    {
        QTest::addColumn<QByteArray>("text");
        // A plain literal converts to QByteArray up to its first zero byte, so a row that needs
        // one inside must pass a length.
        const auto row = [](const char *name, const QByteArray &text) { QTest::newRow(name) << text; };
        row("answer", sampleAnswer());
        // 0 and -0 take different callbacks in the reference: 0 is recorded as "uint 0", -0 as
        // "int 0".
        row("scalars", "[true,false,null,\"\",0,-0,1,-1]");
        row("white space", " \t\r\n{ \"a\" : [ 1 , 2 ] } \n");
        row("empty containers", "{\"a\":{},\"b\":[],\"c\":[{}]}");
        // The first number is positive and so unsigned, the second is the lowest int64, and the
        // third is one below it and can only be held as a float.
        row("int64 edges", "[9223372036854775807,-9223372036854775808,-9223372036854775809]");
        // The first number is the largest uint64; the second is one more and falls over to a
        // float.
        row("uint64 edges", "[18446744073709551615,18446744073709551616]");
        row("reals", "[0.5,-0.0,1e5,1E+5,1e-5,2.5E-3,123456789.123456789e-2]");
        // Both are too small for a double and become 0.0 and -0.0, which are accepted; the bit
        // pattern keeps the sign in the comparison.
        row("tiny reals", "[1e-400,-1e-400]");
        // Too large for a double. The reference refuses a number that is not finite, so overflow
        // fails where underflow above does not.
        row("huge real", "[1e400]");
        row("huge negative real", "[-1e400]");
        row("escapes",
            "[\"\\\" \\\\ \\/ \\b \\f \\n \\r "
            "\\t\",\"\\u0041\\u00e9\\u4e2d\",\"\\ud83d\\ude00\",\"\\u0000\"]");
        // The four escaped bytes encode U+10FFFF, the highest code point there is.
        row("utf-8", "[\"é中😀\xf4\x8f\xbf\xbf\"]");
        row("deep", QByteArray(500, '[') + QByteArray(500, ']'));
        row("top scalar", "42");
        row("top text", "\"x\"");
        // Rejected.
        row("empty", "");
        row("blank", "  ");
        row("trailing text", "{}x");
        row("two values", "{} {}");
        row("trailing comma in list", "[1,]");
        row("trailing comma in object", "{\"a\":1,}");
        row("missing colon", "{\"a\" 1}");
        row("key not a text", "{1:1}");
        row("unclosed", "[1,2");
        row("unclosed text", "[\"abc");
        row("wrong closer", "[1}");
        row("leading zero", "[01]");
        row("plus sign", "[+1]");
        row("bare minus", "[-]");
        row("dot without digits", "[1.]");
        row("leading dot", "[.5]");
        row("exponent without digits", "[1e]");
        row("hex", "[0x10]");
        row("literal cut", "[tru]");
        row("literal capital", "[True]");
        row("NaN", "[NaN]");
        // C++ turns \t into a real tab byte here, which JSON does not allow unescaped inside a
        // text.
        row("control character", "[\"a\tb\"]");
        row("bad escape", "[\"\\x\"]");
        row("short unicode escape", "[\"\\u12\"]");
        row("bad hex", "[\"\\u12g4\"]");
        row("lone high surrogate", "[\"\\ud83d\"]");
        row("high surrogate then text", "[\"\\ud83dx\"]");
        row("high surrogate then high", "[\"\\ud83d\\ud83d\"]");
        row("lone low surrogate", "[\"\\ude00\"]");
        row("bad utf-8 lead", "[\"\xff\"]");
        row("utf-8 continuation alone", "[\"\x80\"]");
        // C0 AF would be a two-byte spelling of "/", which has to be written as one byte.
        row("utf-8 overlong", "[\"\xc0\xaf\"]");
        row("utf-8 overlong three", "[\"\xe0\x80\xaf\"]");
        // ED A0 80 would decode to U+D800, a surrogate, which UTF-8 may not carry.
        row("utf-8 surrogate", "[\"\xed\xa0\x80\"]");
        // F4 90 80 80 would decode to U+110000, one past the limit tested in the "utf-8" row.
        row("utf-8 above U+10FFFF", "[\"\xf4\x90\x80\x80\"]");
        row("utf-8 cut", "[\"\xe4\xb8\"]");
        // The length of 4 keeps the zero byte in the text; without it the row would shrink to
        // "[1]".
        row("nul outside text", QByteArray("[1]\0", 4));
        row("comment", "[1 /* x */]");
        row("single quotes", "['a']");
    }

    void sameAsReference()
    {
        QFETCH(QByteArray, text);
        const Reading ours = fast(text);
        const Reading theirs = reference(text);
        QVERIFY2(ours.accepted == theirs.accepted, qPrintable(describe(text, ours, theirs)));
        // Events are compared only for accepted texts: before a rejection the readers may have
        // handed over a different number of events.
        if (ours.accepted)
            QVERIFY2(ours.events == theirs.events, qPrintable(describe(text, ours, theirs)));
    }

    // A handler that says stop ends the reading there, as a failure.
    void handlerStops()
    {
        // The five events are the opening brace, key "id", its text "1", key "jsonrpc" and its
        // text "2.0", so the stop falls well inside the document.
        const Reading ours = fast(sampleAnswer(), 5);
        QVERIFY(!ours.accepted);
        QCOMPARE(ours.events.size(), std::size_t(5));
        QVERIFY(ours.events == reference(sampleAnswer(), 5).events);
    }

    // Bytes deleted, inserted or replaced at random places of a real answer: both readers
    // agree on every mutant (fixed seed, so a failure repeats).
    void mutants()
    {
        const QByteArray answer = sampleAnswer();
        // Structural characters, pieces of numbers and literals, and bytes that are UTF-8 leads,
        // continuations or invalid, so that edits often hit the grammar's decisions.
        const char alphabet[] = "{}[]\",:\\/u0123456789-+.eEtrfalsn \t\n\x80\xbf\xc3\xed\xf0\xff";
        QRandomGenerator random(20261215);
        int accepted = 0;
        for (int round = 0; round < 20000; ++round) {
            QByteArray text = answer;
            const int edits = 1 + int(random.bounded(3));
            // The emptiness check comes before bounded(text.size()), which needs a size above
            // zero. A position is at most size - 1, so an insertion lands before an existing byte,
            // never after the last.
            for (int e = 0; e < edits && !text.isEmpty(); ++e) {
                const int at = int(random.bounded(text.size()));
                // sizeof counts the literal's closing zero; subtracting 1 keeps it out of the
                // draw.
                const char byte = alphabet[random.bounded(int(sizeof alphabet) - 1)];
                switch (random.bounded(3)) {
                case 0:
                    text.remove(at, 1);
                    break;
                case 1:
                    text.insert(at, byte);
                    break;
                default:
                    text[at] = byte;
                    break;
                }
            }
            const Reading ours = fast(text);
            const Reading theirs = reference(text);
            QVERIFY2(ours.accepted == theirs.accepted, qPrintable(describe(text, ours, theirs)));
            if (ours.accepted) {
                ++accepted;
                QVERIFY2(ours.events == theirs.events, qPrintable(describe(text, ours, theirs)));
            }
        }
        // Some mutants stay well-formed (an edit inside a text), so events are compared too.
        QVERIFY(accepted > 500);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The .moc include below it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstJsonEvents)
#include "tst_json_events.moc"
