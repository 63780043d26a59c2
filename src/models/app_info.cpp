/*
 * Turns a build's identity into JSON and back, and makes changed copies of it; toJson writes the
 * same five keys that fromJson requires, so a stored identity can be read back.
 */
#include "models/app_info.h"

namespace qv {

AppInfo AppInfo::fromJson(const Json &json)
{
    const JsonReader reader(json, QStringLiteral("AppInfo"));
    AppInfo info;
    // All five texts are required, so a failed read leaves by exception and no half-filled AppInfo
    // reaches the caller.
    info.name = reader.requireString("name");
    info.version = reader.requireString("version");
    info.branch = reader.requireString("branch");
    info.commit = reader.requireString("commit");
    info.platform = reader.requireString("platform");
    return info;
}

Json AppInfo::toJson() const
{
    Json json = Json::object();
    json["name"] = toStdString(name);
    json["version"] = toStdString(version);
    json["branch"] = toStdString(branch);
    json["commit"] = toStdString(commit);
    json["platform"] = toStdString(platform);
    return json;
}

AppInfo AppInfo::copyWith(std::optional<QString> name, std::optional<QString> version,
    std::optional<QString> branch, std::optional<QString> commit, std::optional<QString> platform) const
{
    AppInfo copy = *this;
    // Only an absent argument keeps the current text; an empty QString counts as given and
    // replaces it.
    if (name)
        copy.name = *name;
    if (version)
        copy.version = *version;
    if (branch)
        copy.branch = *branch;
    if (commit)
        copy.commit = *commit;
    if (platform)
        copy.platform = *platform;
    return copy;
}

} // namespace qv
