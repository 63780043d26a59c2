#include "data_providers/store_data_providers/store_data_provider.h"

#include "app/app_logs.h"
#include "data_providers/store_data_providers/local_storages/store_error.h"

namespace qv {

QCoro::Task<> StoreDataProvider::inForce(QCoro::Task<> write, QString key)
{
    try {
        co_await std::move(write);
    } catch (const StoreChangeHeld &held) {
        // The controllers go on with the change in force; the store's unsaved keys tell the
        // views, and the program's end tells the agent if it is still not written.
        log.w(
            "StoreDataProvider", key + QStringLiteral(": not saved yet: ") + QString::fromUtf8(held.what()));
    }
}

} // namespace qv
