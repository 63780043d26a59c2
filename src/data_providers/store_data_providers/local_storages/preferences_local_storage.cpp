#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"

#include "app/app_logs.h"
#include "data_providers/store_data_providers/local_storages/store_error.h"

#include <QDir>

namespace qv {

PreferencesLocalStorage::PreferencesLocalStorage(QString folder)
    : m_folder(std::move(folder))
{ }

void PreferencesLocalStorage::open()
{
    if (m_initCalled)
        throw StoreError(QStringLiteral("init was already called"));
    m_initCalled = true;
    const QString folder = m_folder.isEmpty() ? applicationSupportFolder() : m_folder;
    if (folder.isEmpty())
        throw StoreError(QStringLiteral("no application-support folder"));
    auto file
        = std::make_unique<PreferencesFile>(QDir(folder).filePath(QString::fromLatin1(preferencesFileName)));
    file->open();
    m_storage = std::move(file);
}

QCoro::Task<> PreferencesLocalStorage::init()
{
    log.d(this, QStringLiteral("init"));
    open();
    co_return;
}

QCoro::Task<> PreferencesLocalStorage::reload()
{
    log.d(this, QStringLiteral("reload"));
    try {
        openFile(m_storage).reload();
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("reload"), LogError::withStack(error));
    }
    co_return;
}

std::optional<Json> PreferencesLocalStorage::get(const QString &key)
{
    log.d(this, QStringLiteral("get"));
    try {
        const auto text = openFile(m_storage).value(key);
        if (!text)
            return std::nullopt;
        return parseEntry(*text);
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("get"), LogError::withStack(error));
        return std::nullopt;
    }
}

QCoro::Task<> PreferencesLocalStorage::set(QString key, Json value)
{
    log.d(this, QStringLiteral("set"));
    try {
        openFile(m_storage).setValue(key, toQString(value.dump()));
    } catch (const std::exception &error) {
        reportWriteFailure(QStringLiteral("set"), error);
        throw StoreWriteError(QString::fromUtf8(error.what()));
    }
    co_return;
}

QCoro::Task<> PreferencesLocalStorage::remove(QString key)
{
    log.d(this, QStringLiteral("remove"));
    try {
        openFile(m_storage).remove(key);
    } catch (const std::exception &error) {
        reportWriteFailure(QStringLiteral("remove"), error);
        throw StoreWriteError(QString::fromUtf8(error.what()));
    }
    co_return;
}

} // namespace qv
