#include "models/json.h"

namespace qv {

JsonReadError::JsonReadError(const QString &record, const QString &key, const QString &problem)
    : std::runtime_error(QStringLiteral("%1: \"%2\" %3").arg(record, key, problem).toStdString())
    , m_record(record)
    , m_key(key)
{ }

Json parseJson(const QByteArray &text)
{
    try {
        return Json::parse(text.constData(), text.constData() + text.size());
    } catch (const nlohmann::json::exception &error) {
        throw JsonReadError(QStringLiteral("json"), QString(), QString::fromUtf8(error.what()));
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

JsonReader::JsonReader(const Json &json, QString record)
    : m_json(json)
    , m_record(std::move(record))
{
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
    static const Json null;
    auto it = m_json.find(key);
    return it == m_json.end() ? null : *it;
}

void JsonReader::fail(const char *key, const QString &problem) const
{
    throw JsonReadError(m_record, QString::fromUtf8(key), problem);
}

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
    if (!v.is_number_integer())
        fail(key, QStringLiteral("is not an integer"));
    return v.get<qint64>();
}

double JsonReader::requireDouble(const char *key) const
{
    const Json &v = value(key);
    if (!has(key))
        fail(key, QStringLiteral("is missing"));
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
    return v.get<qint64>();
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
    for (const auto &item : list) {
        if (item.is_string())
            out.append(toQString(item.get_ref<const std::string &>()));
        else if (item.is_number() || item.is_boolean())
            out.append(toQString(item.dump()));
        else
            fail(key, QStringLiteral("holds an element that is neither a text nor a number"));
    }
    return out;
}

Json toJsonList(const QStringList &texts)
{
    Json out = Json::array();
    for (const auto &text : texts)
        out.push_back(toStdString(text));
    return out;
}

} // namespace qv
