#pragma once

#include <QString>

#include <optional>

namespace qv {

/// The diagnostics level that the service grants an agent, in declaration order.
enum class DebugLevel {
    none, ///< diagnostics off: no log output, no debug entry in the settings menu
    admin, ///< logging on; the administrator's debug screen; the debug proxy applies
    user, ///< logging on; the agent's own debug page
};

/// The integer code the service sends for a level (0, 1, 2).
int debugLevelCode(DebugLevel level);

/// The level of a code; no code, or a code no level has, gives none.
DebugLevel debugLevelFromInt(std::optional<qint64> code);

/// The value name ("none", "admin", "user").
QString debugLevelName(DebugLevel level);

/// The text of a level in log lines ("DebugLevel.admin").
QString toLogText(DebugLevel level);

} // namespace qv
