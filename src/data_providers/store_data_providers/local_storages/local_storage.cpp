#include "data_providers/store_data_providers/local_storages/local_storage.h"

#include "app/app_logs.h"
#include "data_providers/store_data_providers/local_storages/preferences_file.h"
#include "data_providers/store_data_providers/local_storages/store_error.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>

namespace qv {

namespace {

const QString asideMark = QStringLiteral(".unreadable-");

/// The name a file kept under `keptAs` had before it was set aside.
QString originalName(const QString &keptAs)
{
    const qsizetype at = keptAs.lastIndexOf(asideMark);
    return at < 0 ? QString() : keptAs.left(at);
}

} // namespace

QString StoreSetAside::asideName(const QString &path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString name = path + asideMark + stamp;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = path + asideMark + stamp + u'-' + QString::number(n);
    return name;
}

QString StoreSetAside::pairedName(const QString &path, const QString &keptAs, const QString &otherPath)
{
    const QString ending = keptAs.startsWith(path) ? keptAs.mid(path.size()) : QString();
    if (!ending.startsWith(asideMark))
        return asideName(otherPath);
    QString name = otherPath + ending;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = otherPath + ending + u'-' + QString::number(n);
    return name;
}

void StoreSetAside::report() const
{
    QString kept;
    if (keptAs.isEmpty()) {
        kept = QStringLiteral("it could not be kept");
    } else {
        const QString fileName = QFileInfo(originalName(keptAs)).fileName();
        kept = QStringLiteral("kept as ") + keptAs;
        QString restore = QStringLiteral("rename %1 back to %2").arg(keptAs, fileName);
        if (!keyKeptAs.isEmpty()) {
            kept += QStringLiteral(", with the key it needs as ") + keyKeptAs;
            restore += QStringLiteral(" and %1 back to %2")
                           .arg(keyKeptAs, QFileInfo(originalName(keyKeptAs)).fileName());
        }
        const QString when = reason == Reason::unreadable ? QStringLiteral(" once it can be read")
            : reason == Reason::notJson                   ? QStringLiteral(" once it is mended")
                                                          : QStringLiteral(" on the computer it was made on");
        kept += QStringLiteral("; to bring it back%1, quit the program and %2 (the files in their place "
                               "now go)")
                    .arg(when, restore);
    }
    const QString text = QStringLiteral("the preferences file could not be used (%1); the agent is signed "
                                        "out and the settings are the defaults; %2")
                             .arg(detail, kept);
    log.w("LocalStorage", text);
    // The log says nothing at the default debug level: the console always hears of it.
    if (!log.isWriting())
        qWarning("Quorvanta Telvano: %s", qUtf8Printable(text));
}

LocalStorage::~LocalStorage() = default;

QCoro::Task<> LocalStorage::retryReading(bool)
{
    co_return;
}

QCoro::Task<> LocalStorage::settled()
{
    co_return;
}

QCoro::Task<QStringList> LocalStorage::saveBeforeExit()
{
    QPointer<LocalStorage> self(this);
    co_await settled();
    co_return self ? unsavedKeys() : QStringList();
}

PreferencesFile &LocalStorage::openFile(const std::unique_ptr<PreferencesFile> &file)
{
    if (!file)
        throw StoreError(QStringLiteral("the store is not open"));
    return *file;
}

Json LocalStorage::parseEntry(const QString &text)
{
    Json value = parseJson(text);
    if (!value.is_object())
        throw StoreError(QStringLiteral("the entry is not a JSON object"));
    return value;
}

void LocalStorage::reportWriteFailure(const QString &operation, const std::exception &error)
{
    log.e(this, operation, LogError::withStack(error));
    m_lastWriteFailure = QString::fromUtf8(error.what());
    Q_EMIT writeFailed(m_lastWriteFailure);
}

} // namespace qv
