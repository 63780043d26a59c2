#pragma once

#include "data_providers/store_data_providers/local_storages/local_storage.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace qv {

/**
 * @brief Tests the preferences file once at start-up, before the real store is opened.
 *
 * Opens a store of the configured form as a test (which runs the whole key set-up, so a
 * store whose check fails is already set up anew afterwards) and drops it. A file that is
 * not JSON is deleted. Answers false only when the application-support folder is unknown.
 */
class StorageChecker
{
public:
    using StoreFactory = std::function<std::unique_ptr<LocalStorage>()>;

    /// `encrypted`: the configured form; `folder`: the application-support folder (empty:
    /// the user's default one).
    static QCoro::Task<bool> ensureInitialized(bool encrypted = true, QString folder = {});
    /// The same with a store of the caller's making (tests give their own key protection).
    static QCoro::Task<bool> ensureInitialized(StoreFactory makeStore, QString folder);
};

} // namespace qv
