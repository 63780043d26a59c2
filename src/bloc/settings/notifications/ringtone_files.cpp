/*
 * Copies picked sound files into a documents folder and later removes those copies, keeping a JSON
 * list of the names it has put there. install() checks the name, the folder and the source, then
 * whatever already has the target name, and adds to the list once the copy has succeeded.
 * removeCopy() acts on listed names and drops the name after the file is gone. The list is read
 * from disk again for each question, so no state is cached between calls.
 */
#include "bloc/settings/notifications/ringtone_files.h"

#include "app/app_logs.h"
#include "services/helpers/file_replacement.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

namespace qv {

namespace {

const QString kTag = QStringLiteral("RingtoneFiles");

QString tr(const char *text)
{
    return QCoreApplication::translate("qv", text);
}

QByteArray digestOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads through the device, so a long sound file is not loaded into memory whole.
    hash.addData(&file);
    return hash.result();
}

} // namespace

RingtoneFiles::RingtoneFiles(QString documentsFolder, QString recordFile)
    : m_documents(std::move(documentsFolder))
    , m_recordFile(std::move(recordFile))
{ }

RingtoneFiles RingtoneFiles::application()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // An empty data folder must stay an empty path: joined with the file name it would become a
    // path relative to the working directory. With an empty path records() returns nothing and
    // writeRecords() does nothing.
    return RingtoneFiles(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("custom_ringtones.json")));
}

bool RingtoneFiles::isPlainName(const QString &name)
{
    // Dots are refused just as the whole name: "..bell.wav" passes, while "../bell.wav" fails on
    // its slash.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('\0'));
}

void RingtoneFiles::install(const QString &sourcePath, const QString &name) const
{
    if (!isPlainName(name))
        throw RingtoneFileError(tr("The ringtone's file name is not allowed").toStdString());
    if (m_documents.isEmpty())
        throw RingtoneFileError(tr("The documents folder is not available").toStdString());
    const QFileInfo source(sourcePath);
    if (sourcePath.isEmpty() || !source.isFile() || !source.isReadable())
        throw RingtoneFileError(tr("The chosen ringtone file cannot be read").toStdString());
    if (!QDir().mkpath(m_documents))
        throw RingtoneFileError(tr("The documents folder is not available").toStdString());

    const QString target = QDir(m_documents).filePath(name);
    // exists() follows links and is false for a dangling one, which is why isSymLink() is asked
    // separately below. canonicalFilePath() resolves links too, so a link leading to the picked
    // file counts as that file.
    const QFileInfo existing(target);
    // The picked file already lies there under its name: nothing to copy, nothing to lose.
    if (existing.exists() && existing.canonicalFilePath() == source.canonicalFilePath())
        return;
    // Any other link there (a dangling one too) is never written through, nor taken for a
    // copy of ours: the copy would land wherever it points.
    if (existing.isSymLink())
        throw RingtoneFileError(
            tr("A different file of this name is already in your documents folder").toStdString());
    // An unlisted file with the same content serves as it is, but it is not added to the list, so
    // removeCopy() will leave it alone. A listed one falls through and is replaced.
    if (existing.exists()) {
        if (!isOwnCopy(name)) {
            if (existing.isFile() && digestOf(target) == digestOf(sourcePath))
                return;
            throw RingtoneFileError(
                tr("A different file of this name is already in your documents folder").toStdString());
        }
    }

    // Written beside the target and renamed into place whole.
    try {
        FileReplacement::copy(sourcePath, target);
    } catch (const FileReplacementError &failure) {
        // The cause goes to the log; the caller gets a general translated message.
        log.e(kTag, QStringLiteral("install"), LogError(failure));
        throw RingtoneFileError(tr("The ringtone could not be copied").toStdString());
    }

    // Reached after a successful copy, so a failed one adds no name. A name already listed, as
    // when a copy is replaced, is not added twice.
    QStringList names = records();
    if (!names.contains(name)) {
        names.append(name);
        writeRecords(names);
    }
    log.d(kTag, QStringLiteral("install: ") + name);
}

void RingtoneFiles::removeCopy(const QString &name) const
{
    if (!isPlainName(name) || m_documents.isEmpty() || !isOwnCopy(name))
        return;
    const QString target = QDir(m_documents).filePath(name);
    const QFileInfo copy(target);
    // A copy that is already gone, or a link now in its place, is not deleted, yet its name still
    // leaves the list. A failed removal throws before the list changes, so the call can be
    // repeated.
    if (copy.isFile() && !copy.isSymLink() && !QFile::remove(target))
        throw RingtoneFileError(tr("The ringtone could not be removed").toStdString());
    QStringList names = records();
    names.removeAll(name);
    writeRecords(names);
    log.d(kTag, QStringLiteral("removeCopy: ") + name);
}

bool RingtoneFiles::isOwnCopy(const QString &name) const
{
    return records().contains(name);
}

QStringList RingtoneFiles::records() const
{
    QFile file(m_recordFile);
    if (m_recordFile.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    // Text that is not valid JSON, or not an array, yields an empty array here, so no name counts
    // as a copy of ours.
    for (const QJsonValueRef value : QJsonDocument::fromJson(file.readAll()).array())
        names.append(value.toString());
    return names;
}

void RingtoneFiles::writeRecords(const QStringList &names) const
{
    if (m_recordFile.isEmpty())
        return;
    // QSaveFile does not create missing folders, so the path is made first.
    QDir().mkpath(QFileInfo(m_recordFile).absolutePath());
    // The new list replaces the old one at commit(); until then, and after a failure, the previous
    // file stands.
    QSaveFile file(m_recordFile);
    if (!file.open(QIODevice::WriteOnly)) {
        log.e(kTag, QStringLiteral("writeRecords: cannot write ") + m_recordFile);
        return;
    }
    file.write(QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact));
    if (!file.commit())
        log.e(kTag, QStringLiteral("writeRecords: cannot write ") + m_recordFile);
}

} // namespace qv
