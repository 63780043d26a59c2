#include "app/log_areas.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qv {

namespace {

std::string areaOf(std::string_view file)
{
    // The last "src/" of the path starts the project's own part of it.
    const auto at = file.rfind("src/");
    if (at == std::string_view::npos)
        return "main";
    const std::string_view rest = file.substr(at + 4);
    const auto slash = rest.find('/');
    return slash == std::string_view::npos ? std::string("main") : std::string(rest.substr(0, slash));
}

struct Registry
{
    std::mutex mutex;
    // One category per area, alive for the whole run (Qt's rules refer to it by name).
    std::map<std::string, std::unique_ptr<std::string>> names;
    std::map<std::string, std::unique_ptr<QLoggingCategory>> categories;
    // The file names that source_location gives are static texts: their address is a key.
    std::unordered_map<const char *, const QLoggingCategory *> byFile;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

const QLoggingCategory &logCategoryOfFile(const char *sourceFile)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    if (const auto it = r.byFile.find(sourceFile); it != r.byFile.end())
        return *it->second;
    const std::string area = areaOf(sourceFile ? std::string_view(sourceFile) : std::string_view());
    auto &category = r.categories[area];
    if (!category) {
        auto &name = r.names[area];
        name = std::make_unique<std::string>("qv." + area);
        category = std::make_unique<QLoggingCategory>(name->c_str(), QtInfoMsg);
    }
    r.byFile.emplace(sourceFile, category.get());
    return *category;
}

} // namespace qv
