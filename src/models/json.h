#pragma once

// JSON as the records read and write it: nlohmann::ordered_json keeps the service's key
// order. JsonReader reads one record strictly: a required key that is missing or of
// another kind throws JsonReadError naming the record and the key; optional keys fall
// back to their stated defaults when absent or null.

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

/// Parses JSON text; throws JsonReadError (record "json") on malformed text.
Json parseJson(const QByteArray &text);
Json parseJson(const QString &text);

QString toQString(const std::string &text);
std::string toStdString(const QString &text);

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

private:
    const Json &m_json;
    QString m_record;
};

} // namespace qv
