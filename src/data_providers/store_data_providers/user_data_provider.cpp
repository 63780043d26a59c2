/*
 * Stores the signed-in user as one JSON entry and converts an entry whose status is still a bare
 * number when it is read. A read first tests the form of the status, then either parses the entry
 * directly or goes through the migration, which saves the converted copy and parses that same
 * copy. Clearing the user also removes the unsent replies.
 */
#include "data_providers/store_data_providers/user_data_provider.h"

#include "app/app_logs.h"
#include "data_providers/store_data_providers/unsent_replies_data_provider.h"

namespace qv {

namespace {

// Gives the type names used in the migration's log lines; whatever matches none of the tests is
// reported as "Null".
QString jsonTypeName(const Json &value)
{
    if (value.is_number_integer())
        return QStringLiteral("int");
    if (value.is_number_float())
        return QStringLiteral("double");
    if (value.is_object())
        return QStringLiteral("Map");
    if (value.is_array())
        return QStringLiteral("List");
    if (value.is_string())
        return QStringLiteral("String");
    if (value.is_boolean())
        return QStringLiteral("bool");
    return QStringLiteral("Null");
}

} // namespace

// The tests run in this order because looking up an absent key in a const JSON object is not
// allowed; a status that is already an object answers false, so a converted entry is not converted
// again.
bool MigrationHelper::isMigrationNeeded(const Json &data)
{
    return data.is_object() && data.contains("appStatus") && data["appStatus"].is_number_integer();
}

std::optional<User> MigrationHelper::migrateOldUserData(const Json &data, LocalStorage &storage)
{
    const LogWho who("MigrationHelper");
    log.d(
        who, QStringLiteral("migrateOldUserData: Starting migration with data type: ") + jsonTypeName(data));
    if (!data.is_object()) {
        log.d(who, QStringLiteral("migrateOldUserData: Data is not Map, returning null"));
        return std::nullopt;
    }
    Json copy = data;
    // A missing status becomes a JSON null, which is no integer, so the conversion below is
    // skipped and the user is parsed from the unchanged copy.
    const Json status = copy.contains("appStatus") ? copy["appStatus"] : Json();
    log.d(who, QStringLiteral("migrateOldUserData: Data is Map, appStatus type: ") + jsonTypeName(status));
    if (status.is_number_integer()) {
        const qint64 id = status.get<qint64>();
        log.d(
            who, QStringLiteral("migrateOldUserData: Migrating appStatus from int %1 to Map format").arg(id));
        Json converted = Json::object();
        converted["id"] = id;
        // The id is kept as it was, and name and timer are derived from it: 2 gives "Do not
        // disturb (1d)" with "oneDay", 7 gives "Custom" with "unlimited", and 0 or a negative id
        // gives "Online" with a null timer.
        if (id == 1) {
            converted["name"] = "Do not disturb (1h)";
            converted["dndTimerValue"] = "oneHour";
        } else if (id == 2) {
            converted["name"] = "Do not disturb (1d)";
            converted["dndTimerValue"] = "oneDay";
        } else if (id == 3) {
            converted["name"] = "Do not disturb";
            converted["dndTimerValue"] = "unlimited";
        } else if (id >= 4) {
            converted["name"] = "Custom";
            converted["dndTimerValue"] = "unlimited";
        } else {
            converted["name"] = "Online";
            converted["dndTimerValue"] = nullptr;
        }
        copy["appStatus"] = converted;
        log.d(who,
            QStringLiteral("migrateOldUserData: Converted appStatus to: ") + toQString(converted.dump()));
        storage.set(QStringLiteral("_user"), copy); // not waited for
        log.d(who, QStringLiteral("migrateOldUserData: Successfully migrated and saved user data"));
    }
    // The user is built from the converted copy in memory, not read back from the store, so the
    // result does not depend on when the write completes.
    try {
        User user = User::fromJson(copy);
        log.d(who, QStringLiteral("migrateOldUserData: Successfully created User from migrated data"));
        return user;
    } catch (const std::exception &error) {
        log.e(who, QStringLiteral("migrateOldUserData: Failed to create User from migrated data"),
            LogError::withStack(error));
        return std::nullopt;
    }
}

std::optional<User> UserDataProvider::getUser() const
{
    log.d(this, QStringLiteral("getUser"));
    try {
        const auto data = m_storage->get(key);
        if (!data)
            return std::nullopt;
        // Must come before User::fromJson, so that an integer status is converted before the entry
        // is parsed.
        if (MigrationHelper::isMigrationNeeded(*data)) {
            log.d(this, QStringLiteral("getUser: Detected old int format for appStatus, migrating..."));
            return MigrationHelper::migrateOldUserData(*data, *m_storage);
        }
        return User::fromJson(*data);
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("getUser"), LogError::withStack(error));
        return std::nullopt;
    }
}

QCoro::Task<> UserDataProvider::setUser(const User &user)
{
    log.d(this, QStringLiteral("setUser"));
    return inForce(m_storage->set(key, user.toJson()), key);
}

QCoro::Task<> UserDataProvider::clear()
{
    log.d(this, QStringLiteral("clear"));
    // What is kept for the agent goes with them; both removals start before either is awaited.
    auto replies = inForce(m_storage->remove(UnsentRepliesDataProvider::key), UnsentRepliesDataProvider::key);
    co_await inForce(m_storage->remove(key), key);
    co_await std::move(replies);
}

} // namespace qv
