/*
 * Mirrors the list of keys that a LocalStorage reports as unsaved and signals when the list
 * changes. watch() attaches the store, and the store's signals lead to update(), which rereads the
 * whole list. describe() turns keys into phrases for the user.
 */
#include "ui/notifications/unsaved_changes.h"

#include "data_providers/store_data_providers/app_info_data_provider.h"
#include "data_providers/store_data_providers/local_storages/local_storage.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"

#include <QCoreApplication>
#include <QJSEngine>

namespace qv {

UnsavedChanges::UnsavedChanges(QObject *parent)
    : QObject(parent)
{ }

UnsavedChanges &UnsavedChanges::instance()
{
    static UnsavedChanges unsaved;
    return unsaved;
}

UnsavedChanges *UnsavedChanges::create(QQmlEngine *, QJSEngine *)
{
    UnsavedChanges *unsaved = &instance();
    // The engine would otherwise own the object a singleton factory returns and delete it, but
    // this one is a function-local static.
    QJSEngine::setObjectOwnership(unsaved, QJSEngine::CppOwnership);
    return unsaved;
}

void UnsavedChanges::watch(LocalStorage *storage)
{
    // Drops both connections to the former store, so it can no longer trigger update().
    if (m_storage)
        m_storage->disconnect(this);
    m_storage = storage;
    if (storage) {
        connect(storage, &LocalStorage::unsavedChanged, this, &UnsavedChanges::update);
        // Queued, so update() runs after the destruction: m_storage is null by then and the key
        // list becomes empty.
        connect(storage, &QObject::destroyed, this, &UnsavedChanges::update, Qt::QueuedConnection);
    }
    update();
}

void UnsavedChanges::update()
{
    QStringList keys = m_storage ? m_storage->unsavedKeys() : QStringList();
    if (keys == m_keys)
        return;
    m_keys = std::move(keys);
    Q_EMIT changed();
}

bool UnsavedChanges::settings() const
{
    return m_keys.contains(SettingsDataProvider::key);
}

QStringList UnsavedChanges::describe(const QStringList &keys)
{
    QStringList words;
    for (const QString &key : keys) {
        // Stays empty for the build information, which is then skipped. Repeated phrases collapse,
        // so two unknown keys give one "other changes".
        QString word;
        if (key == SettingsDataProvider::key)
            word = QCoreApplication::translate("qv", "your settings");
        else if (key == UserDataProvider::key)
            word = QCoreApplication::translate("qv", "your sign-in and status");
        else if (key != AppInfoDataProvider::key)
            word = QCoreApplication::translate("qv", "other changes");
        if (!word.isEmpty() && !words.contains(word))
            words << word;
    }
    return words;
}

} // namespace qv
