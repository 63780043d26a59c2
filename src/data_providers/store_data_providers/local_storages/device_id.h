#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace qv {

/// Answers the computer's machine identifier; throws when it cannot be read.
using DeviceIdSource = std::function<QString()>;

/**
 * @brief The machine identifier of this computer: the first readable file of
 * "/etc/machine-id" and "/var/lib/dbus/machine-id", trimmed (an empty file gives the empty
 * text). Throws StoreError when none can be read.
 */
QString readMachineId(const QStringList &paths
    = { QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id") });

} // namespace qv
