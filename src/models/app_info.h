#pragma once

#include "models/json.h"

#include <QString>

namespace qv {

/**
 * @brief The identity of a build: name, version, branch, commit and platform.
 *
 * The running build's identity is assembled at start; the one of the last run is stored
 * and replaced when it differs.
 */
struct AppInfo
{
    QString name;
    QString version;
    QString branch;
    QString commit;
    QString platform;

    bool operator==(const AppInfo &) const = default;

    /// Reads the five required texts; throws JsonReadError on a missing key or another type.
    static AppInfo fromJson(const Json &json);
    /// {"name", "version", "branch", "commit", "platform"} in this order.
    Json toJson() const;

    AppInfo copyWith(std::optional<QString> name = {}, std::optional<QString> version = {},
        std::optional<QString> branch = {}, std::optional<QString> commit = {},
        std::optional<QString> platform = {}) const;
};

} // namespace qv
