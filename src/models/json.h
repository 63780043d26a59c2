#pragma once

// JSON as the records read and write it: nlohmann::ordered_json keeps the service's key
// order. JsonReader reads one record strictly: a required key that is missing or of
// another kind throws JsonReadError naming the record and the key; optional keys fall
// back to their stated defaults when absent or null.

#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>

namespace qv {

using Json = nlohmann::ordered_json;

/// A record could not be read from its JSON form.
class JsonReadError : public std::runtime_error
{
public:
    JsonReadError(const QString &record, const QString &key, const QString &problem);
    const QString &record() const { return m_record; }
    const QString &key() const { return m_key; }

private:
    QString m_record;
    QString m_key;
};

/// JSON text could not be decoded at all (malformed, or nested too deeply): record "json".
class JsonDecodeError : public JsonReadError
{
public:
    explicit JsonDecodeError(const QString &problem);
};

/**
 * The deepest nesting of lists and objects accepted in any JSON text the program reads.
 * Real documents stay within a dozen levels; the limit keeps a hostile text from
 * exhausting the stack of the recursive operations on a value (copying, dumping, comparing).
 */
inline constexpr int maxJsonDepth = 256;

/// Parses JSON text; malformed text and nesting deeper than maxJsonDepth throw Json::parse_error.
Json parseJsonText(const char *begin, const char *end);

/// Parses JSON text; throws JsonDecodeError on malformed or too deeply nested text.
Json parseJson(const QByteArray &text);
Json parseJson(const QString &text);

QString toQString(const std::string &text);
std::string toStdString(const QString &text);

/// The value as a whole number, when it is one that fits in 64 signed bits (an unsigned
/// value above the signed range, a real or any other kind gives none).
std::optional<qint64> wholeNumberOf(const Json &value);

/// The value as text: a text as it is, a number as its decimal digits, a flag as
/// "true"/"false", null as "null"; objects and lists as their JSON text.
QString jsonTextForm(const Json &value);

/// A text, or null for none: how records and requests write an optional text.
Json optionalText(const std::optional<QString> &text);

/// Strict reader of one JSON object as one record.
class JsonReader
{
public:
    /// Throws JsonReadError when `json` is not an object.
    JsonReader(const Json &json, QString record);

    const Json &json() const { return m_json; }
    const QString &record() const { return m_record; }
    bool has(const char *key) const; ///< present, null included
    bool hasValue(const char *key) const; ///< present and not null

    QString requireString(const char *key) const;
    qint64 requireInt(const char *key) const;
    double requireDouble(const char *key) const;
    bool requireBool(const char *key) const;
    const Json &requireObject(const char *key) const;
    const Json &requireArray(const char *key) const;

    QString optString(const char *key, const QString &fallback = {}) const;
    std::optional<QString> optNullableString(const char *key) const;
    qint64 optInt(const char *key, qint64 fallback = 0) const;
    std::optional<qint64> optNullableInt(const char *key) const;
    double optDouble(const char *key, double fallback = 0) const;
    bool optBool(const char *key, bool fallback = false) const;
    QStringList optStringList(const char *key) const;
    /// The value under key, or null when absent.
    const Json &value(const char *key) const;

    /// Fails the read of this record at `key`.
    [[noreturn]] void fail(const char *key, const QString &problem) const;

    /// A required list of objects, each read by T::fromJson; an item that fails fails this
    /// record at `key` (the item's own error is kept in the text).
    template<class T> QList<T> requireObjectList(const char *key) const
    {
        const Json &list = requireArray(key);
        QList<T> out;
        out.reserve(qsizetype(list.size()));
        for (const auto &item : list) {
            try {
                out.append(T::fromJson(item));
            } catch (const JsonReadError &error) {
                fail(key,
                    QStringLiteral("holds an item that cannot be read: ") + QString::fromUtf8(error.what()));
            }
        }
        return out;
    }

    /// A required list whose items are each turned into their text form (jsonTextForm).
    QStringList requireTextFormList(const char *key) const;

    /// A nested record under `key`, read by T::fromJson; its failure fails this record at `key`.
    template<class T> T requireRecord(const char *key) const
    {
        const Json &value = requireObject(key);
        try {
            return T::fromJson(value);
        } catch (const JsonReadError &error) {
            fail(key, QStringLiteral("cannot be read: ") + QString::fromUtf8(error.what()));
        }
    }

    /// Like requireRecord, but absent or null gives none.
    template<class T> std::optional<T> optRecord(const char *key) const
    {
        if (!hasValue(key))
            return std::nullopt;
        return requireRecord<T>(key);
    }

private:
    const Json &m_json;
    QString m_record;
};

/// A list of records written by their toJson().
template<class List> Json toJsonList(const List &records)
{
    Json out = Json::array();
    for (const auto &record : records)
        out.push_back(record.toJson());
    return out;
}

/// A list of texts.
Json toJsonList(const QStringList &texts);

} // namespace qv
