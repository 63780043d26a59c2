#pragma once

#include "models/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

/// The file name of the preferences file in the application-support folder.
inline constexpr const char *preferencesFileName = "shared_preferences.json";

/// The application-support folder of this user (created when missing), or an empty text.
QString applicationSupportFolder();

/**
 * @brief The preferences file: one JSON object of text entries, read whole and rewritten
 * whole on every change.
 *
 * open() reads every entry into memory: a missing or empty file, or JSON other than an
 * object, opens empty; text that is not JSON throws StoreFormatError; a file that cannot be
 * read (not a plain file, no access, an I/O error) throws StoreUnreadableError. Lookups are
 * answered from memory; a change is written to the file, which only its owner can read
 * (mode 0600), and then takes effect in memory. A failed write throws StoreWriteError and
 * leaves the file and the in-memory entries as they were before the change.
 */
class PreferencesFile
{
public:
    explicit PreferencesFile(QString path);

    const QString &path() const { return m_path; }
    bool isOpen() const { return m_open; }

    void open();
    void reload();

    std::optional<QString> value(const QString &name) const;
    QStringList names() const;
    int count() const { return int(m_entries.size()); }

    void setValue(const QString &name, const QString &value);
    void remove(const QString &name);
    void clear();

private:
    void requireOpen() const;
    void read();
    QByteArray readText() const;
    void write(const Json &entries) const;

    QString m_path;
    Json m_entries = Json::object();
    bool m_open = false;
};

} // namespace qv
