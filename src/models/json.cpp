/*
 * Turns UTF-8 JSON text into Json values and reads single objects out of them with checks on each
 * value's kind. Text enters through parseJson, which rests on parseJsonText and its depth limit. A
 * JsonReader then looks keys up through value(), and its typed getters report a bad value through
 * fail(), which throws JsonReadError. Integer range checks all go through wholeNumberOf, and
 * conversions between Qt and standard strings through toQString and toStdString.
 */
#include "models/json.h"

#include <cstdint>
#include <limits>

namespace qv {

// The three-argument arg() fills all places in one pass, so a "%1" inside a key or a nested error
// text is not taken for a placeholder. An empty key means the record as a whole failed.
JsonReadError::JsonReadError(const QString &record, const QString &key, const QString &problem)
    : std::runtime_error(QStringLiteral("%1: \"%2\" %3").arg(record, key, problem).toStdString())
    , m_record(record)
    , m_key(key)
{ }

JsonDecodeError::JsonDecodeError(const QString &problem)
    : JsonReadError(QStringLiteral("json"), QString(), problem)
{ }

Json parseJsonText(const char *begin, const char *end)
{
    // The callback sees every list and object before it is opened, with the number of
    // containers around it.
    const Json::parser_callback_t depthGuard = [](int depth, Json::parse_event_t event, Json &) {
        // The outermost container arrives with depth 0, so 256 nested levels pass (depths 0 to
        // 255) and the 257th, at depth 256, throws before it is built.
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start)
            && depth >= maxJsonDepth)
            throw Json::parse_error::create(
                0, 0, "nesting deeper than " + std::to_string(maxJsonDepth) + " levels", nullptr);
        // True keeps the value; false would silently drop it from the result.
        return true;
    };
    return Json::parse(begin, end, depthGuard);
}

Json parseJson(const QByteArray &text)
{
    try {
        return parseJsonText(text.constData(), text.constData() + text.size());
    } catch (const nlohmann::json::exception &error) {
        // Both malformed text and the depth guard's error end here, so callers that catch
        // JsonReadError also cover text that could not be parsed.
        throw JsonDecodeError(QString::fromUtf8(error.what()));
    }
}

Json parseJson(const QString &text)
{
    return parseJson(text.toUtf8());
}

QString toQString(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string toStdString(const QString &text)
{
    return text.toStdString();
}

std::optional<qint64> wholeNumberOf(const Json &value)
{
    // Unsigned must be tested first, because is_number_integer() is true for unsigned values too
    // and get<qint64>() would wrap a large one. 9223372036854775807 is returned, while
    // 9223372036854775808 gives none.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(number);
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    return std::nullopt;
}

QString jsonTextForm(const Json &value)
{
    // Dumping a text would add quotes and escapes, so it is taken directly. The text "5" and the
    // number 5 therefore have the same form.
    if (value.is_string())
        return toQString(value.get_ref<const std::string &>());
    return toQString(value.dump());
}

Json optionalText(const std::optional<QString> &text)
{
    return text ? Json(toStdString(*text)) : Json(nullptr);
}

// Only a reference to the JSON is kept, so the document must outlive the reader and every
// reference it hands out.
JsonReader::JsonReader(const Json &json, QString record)
    : m_json(json)
    , m_record(std::move(record))
{
    // The check uses m_record because the parameter has already been moved from.
    if (!m_json.is_object())
        throw JsonReadError(m_record, QString(), QStringLiteral("is not an object"));
}

bool JsonReader::has(const char *key) const
{
    return m_json.contains(key);
}

bool JsonReader::hasValue(const char *key) const
{
    auto it = m_json.find(key);
    return it != m_json.end() && !it->is_null();
}

const Json &JsonReader::value(const char *key) const
{
    // A static null gives absent keys something to refer to after the return. Absent and null look
    // the same to the caller, which is why the require methods also ask has().
    static const Json null;
    auto it = m_json.find(key);
    return it == m_json.end() ? null : *it;
}

void JsonReader::fail(const char *key, const QString &problem) const
{
    throw JsonReadError(m_record, QString::fromUtf8(key), problem);
}

// An absent key fails as "is missing", but an explicit null gets past has() and fails as "is not a
// text". The other require methods draw the same line.
QString JsonReader::requireString(const char *key) const
{
    const Json &v = value(key);
    if (!has(key))
        fail(key, QStringLiteral("is missing"));
    if (!v.is_string())
        fail(key, QStringLiteral("is not a text"));
    return toQString(v.get_ref<const std::string &>());
}

qint64 JsonReader::requireInt(const char *key) const
{
    const Json &v = value(key);
    if (!has(key))
        fail(key, QStringLiteral("is missing"));
    // A real such as 5.0 is refused even though it is whole. An integer too large for 64 signed
    // bits passes this test and fails the range check below.
    if (!v.is_number_integer())
        fail(key, QStringLiteral("is not an integer"));
    const std::optional<qint64> number = wholeNumberOf(v);
    if (!number)
        fail(key, QStringLiteral("is out of range"));
    return *number;
}

double JsonReader::requireDouble(const char *key) const
{
    const Json &v = value(key);
    if (!has(key))
        fail(key, QStringLiteral("is missing"));
    // Integers are accepted as well and converted, so 3 reads as 3.0; beyond 2^53 they may be
    // rounded.
    if (!v.is_number())
        fail(key, QStringLiteral("is not a number"));
    return v.get<double>();
}

bool JsonReader::requireBool(const char *key) const
{
    const Json &v = value(key);
    if (!has(key))
        fail(key, QStringLiteral("is missing"));
    if (!v.is_boolean())
        fail(key, QStringLiteral("is not a flag"));
    return v.get<bool>();
}

const Json &JsonReader::requireObject(const char *key) const
{
    const Json &v = value(key);
    if (!has(key))
        fail(key, QStringLiteral("is missing"));
    if (!v.is_object())
        fail(key, QStringLiteral("is not an object"));
    // The reference points into the document itself, never to the shared null, since a missing key
    // has already thrown.
    return v;
}

const Json &JsonReader::requireArray(const char *key) const
{
    const Json &v = value(key);
    if (!has(key))
        fail(key, QStringLiteral("is missing"));
    if (!v.is_array())
        fail(key, QStringLiteral("is not a list"));
    return v;
}

QString JsonReader::optString(const char *key, const QString &fallback) const
{
    // The fallback replaces only an absent or null value; a value of another kind still throws.
    return optNullableString(key).value_or(fallback);
}

std::optional<QString> JsonReader::optNullableString(const char *key) const
{
    const Json &v = value(key);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_string())
        fail(key, QStringLiteral("is not a text"));
    return toQString(v.get_ref<const std::string &>());
}

qint64 JsonReader::optInt(const char *key, qint64 fallback) const
{
    return optNullableInt(key).value_or(fallback);
}

std::optional<qint64> JsonReader::optNullableInt(const char *key) const
{
    const Json &v = value(key);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_number_integer())
        fail(key, QStringLiteral("is not an integer"));
    const std::optional<qint64> number = wholeNumberOf(v);
    if (!number)
        fail(key, QStringLiteral("is out of range"));
    return number;
}

double JsonReader::optDouble(const char *key, double fallback) const
{
    const Json &v = value(key);
    if (v.is_null())
        return fallback;
    if (!v.is_number())
        fail(key, QStringLiteral("is not a number"));
    return v.get<double>();
}

bool JsonReader::optBool(const char *key, bool fallback) const
{
    const Json &v = value(key);
    if (v.is_null())
        return fallback;
    if (!v.is_boolean())
        fail(key, QStringLiteral("is not a flag"));
    return v.get<bool>();
}

QStringList JsonReader::optStringList(const char *key) const
{
    const Json &v = value(key);
    QStringList out;
    if (v.is_null())
        return out;
    if (!v.is_array())
        fail(key, QStringLiteral("is not a list"));
    // One element of another kind, null included, fails the whole record; nothing is skipped.
    for (const auto &item : v) {
        if (!item.is_string())
            fail(key, QStringLiteral("holds an element that is not a text"));
        out.append(toQString(item.get_ref<const std::string &>()));
    }
    return out;
}

QStringList JsonReader::requireTextFormList(const char *key) const
{
    const Json &list = requireArray(key);
    QStringList out;
    out.reserve(qsizetype(list.size()));
    // Items of mixed kinds are allowed: [1, "a", null] becomes "1", "a" and "null".
    for (const auto &item : list)
        out.append(jsonTextForm(item));
    return out;
}

Json toJsonList(const QStringList &texts)
{
    // Starting from an explicit array makes an empty list write [] and not null.
    Json out = Json::array();
    for (const auto &text : texts)
        out.push_back(toStdString(text));
    return out;
}

} // namespace qv
