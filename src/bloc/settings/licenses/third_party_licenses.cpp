/*
 * Reads a JSON list of open-source components from a folder and turns its usable entries into
 * records, then fetches one component's text on demand. The two steps meet in the record: the list
 * supplies a file name, and the text lookup joins it to the same folder, so both calls need the
 * same folder argument.
 */
#include "bloc/settings/licenses/third_party_licenses.h"

#include "app/app_logs.h"
#include "models/json.h"

#include <QFile>

namespace qv {

QString LicenseRecord::title() const
{
    if (name.isEmpty() || name.startsWith(u'_'))
        return name;
    // "zlib" becomes "Zlib"; the rest keeps its case.
    return name.left(1).toUpper() + name.mid(1);
}

QList<LicenseRecord> ThirdPartyLicenses::records(const QString &folder)
{
    QFile file(folder + QStringLiteral("/index.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        log.e("ThirdPartyLicenses", QStringLiteral("records: no list of licences"),
            LogError(file.errorString()));
        return {};
    }
    // The last argument turns exceptions off: malformed JSON yields a discarded value, which the
    // array check below rejects.
    const Json index = Json::parse(file.readAll().toStdString(), nullptr, false);
    QList<LicenseRecord> records;
    if (!index.is_array()) {
        log.e("ThirdPartyLicenses", QStringLiteral("records: the list of licences is not a JSON array"));
        return records;
    }
    for (const Json &item : index) {
        // An entry without a string name is skipped, so one bad entry does not cost the others.
        if (!item.is_object() || !item.contains("name") || !item["name"].is_string())
            continue;
        LicenseRecord record;
        record.name = toQString(item["name"].get<std::string>());
        record.description = toQString(item.value("description", std::string()));
        record.textFile = toQString(item.value("file", std::string()));
        if (item.contains("packages") && item["packages"].is_array()) {
            for (const Json &package : item["packages"]) {
                if (package.is_string())
                    record.packages << toQString(package.get<std::string>());
            }
        }
        records << record;
    }
    return records;
}

QString ThirdPartyLicenses::text(const LicenseRecord &record, const QString &folder)
{
    // Only a plain name inside the folder: the list names its own files.
    if (record.textFile.isEmpty() || record.textFile.contains(QStringLiteral("..")))
        return {};
    QFile file(folder + u'/' + record.textFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A text that cannot be opened also comes back empty, without a log line.
    return QString::fromUtf8(file.readAll());
}

} // namespace qv
