#pragma once

#include "data_providers/store_data_providers/store_data_provider.h"
#include "models/user.h"

#include <optional>

namespace qv {

/**
 * @brief Turns a stored user of an older version, whose "appStatus" was a bare status id,
 * into the current form, and writes the converted entry back.
 */
class MigrationHelper
{
public:
    static bool isMigrationNeeded(const Json &data);
    static std::optional<User> migrateOldUserData(const Json &data, LocalStorage &storage);
};

/// The signed-in user, stored under "_user". Reads never fail: an unreadable entry is none.
class UserDataProvider : public StoreDataProvider
{
public:
    static inline const QString key = QStringLiteral("_user");

    using StoreDataProvider::StoreDataProvider;

    std::optional<User> getUser() const;
    void setUser(const User &user);
    void clear();
};

} // namespace qv
