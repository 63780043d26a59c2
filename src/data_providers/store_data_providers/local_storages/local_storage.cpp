#include "data_providers/store_data_providers/local_storages/local_storage.h"

#include "app/app_logs.h"
#include "data_providers/store_data_providers/local_storages/preferences_file.h"
#include "data_providers/store_data_providers/local_storages/store_error.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>

namespace qv {

QString StoreSetAside::asideName(const QString &path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString name = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = path + QStringLiteral(".unreadable-") + stamp + u'-' + QString::number(n);
    return name;
}

void StoreSetAside::report() const
{
    const QString kept
        = keptAs.isEmpty() ? QStringLiteral("it could not be kept") : QStringLiteral("kept as ") + keptAs;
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
