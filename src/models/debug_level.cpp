/*
 * Converts debug levels to their integer codes and names, and codes back to levels. Whatever isn't
 * recognised ends as none, which keeps diagnostics off.
 */
#include "models/debug_level.h"

#include <array>

namespace qv {

namespace {

// debugLevelFromInt searches this list, so a level left out here would be read back as none even
// if debugLevelCode knew it.
constexpr std::array<DebugLevel, 3> allLevels { DebugLevel::none, DebugLevel::admin, DebugLevel::user };

} // namespace

int debugLevelCode(DebugLevel level)
{
    switch (level) {
    case DebugLevel::none:
        return 0;
    case DebugLevel::admin:
        return 1;
    case DebugLevel::user:
        return 2;
    }
    return 0;
}

DebugLevel debugLevelFromInt(std::optional<qint64> code)
{
    if (!code)
        return DebugLevel::none;
    for (DebugLevel level : allLevels) {
        // Compared as 64-bit numbers, so 4294967297 gives none and isn't cut down to 1.
        if (debugLevelCode(level) == *code)
            return level;
    }
    return DebugLevel::none;
}

QString debugLevelName(DebugLevel level)
{
    switch (level) {
    case DebugLevel::none:
        return QStringLiteral("none");
    case DebugLevel::admin:
        return QStringLiteral("admin");
    case DebugLevel::user:
        return QStringLiteral("user");
    }
    return QStringLiteral("none");
}

QString toLogText(DebugLevel level)
{
    return QStringLiteral("DebugLevel.") + debugLevelName(level);
}

} // namespace qv
