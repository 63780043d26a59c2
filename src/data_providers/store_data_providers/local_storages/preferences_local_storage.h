#pragma once

#include "data_providers/store_data_providers/local_storages/local_storage.h"
#include "data_providers/store_data_providers/local_storages/preferences_file.h"

#include <memory>

namespace qv {

/**
 * @brief The plain form of the store: entry name = the key, value = the object's JSON text.
 *
 * Used only when the debug flags switch encryption off. It shares the preferences file with
 * the encrypted form and never sees that form's entries (their names differ).
 */
class PreferencesLocalStorage : public LocalStorage
{
    Q_OBJECT

public:
    /// `folder` is the application-support folder; empty means the user's default one.
    explicit PreferencesLocalStorage(QString folder = {});

    QCoro::Task<> init() override;
    QCoro::Task<> reload() override;
    std::optional<Json> get(const QString &key) override;
    QCoro::Task<> set(QString key, Json value) override;
    QCoro::Task<> remove(QString key) override;

private:
    void open();

    QString m_folder;
    std::unique_ptr<PreferencesFile> m_storage;
    bool m_initCalled = false;
};

} // namespace qv
