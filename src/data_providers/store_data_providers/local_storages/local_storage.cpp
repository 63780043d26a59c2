#include "data_providers/store_data_providers/local_storages/local_storage.h"

#include "app/app_logs.h"
#include "data_providers/store_data_providers/local_storages/preferences_file.h"
#include "data_providers/store_data_providers/local_storages/store_error.h"

#include <QPointer>

namespace qv {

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
