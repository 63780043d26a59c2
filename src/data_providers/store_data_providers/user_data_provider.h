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

/**
 * @brief The signed-in user, stored under "_user". Reads never fail: an unreadable entry is
 * none. A write's task fails with StoreWriteError when the change could not be kept; a
 * change the store holds until the keyring answers counts as in force (StoreDataProvider).
 */
class UserDataProvider : public StoreDataProvider
{
public:
    static inline const QString key = QStringLiteral("_user");

    using StoreDataProvider::StoreDataProvider;

    std::optional<User> getUser() const;
    QCoro::Task<> setUser(const User &user);
    /// Removes the user and what is kept for them (their unsent replies): the sign-out.
    QCoro::Task<> clear();
};

} // namespace qv
