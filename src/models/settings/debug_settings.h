#pragma once

#include "models/json.h"

#include <QObject>
#include <QString>
#include <optional>

namespace qv {

/// @brief The registration-server override of the debug screen.
class DebugSettings
{
    Q_GADGET
    Q_PROPERTY(QString registrationServer READ registrationServer CONSTANT)

public:
    /// The fields in declaration order (also their JSON order).
    struct Fields
    {
        QString registrationServer; ///< "registrationServer": host used instead of the account's registrar
                                    ///< while debugging; empty for none
    };

    DebugSettings() = default;
    explicit DebugSettings(Fields fields)
        : m_f(std::move(fields))
    { }

    /// Every field at its default.
    static DebugSettings defaultState() { return DebugSettings(); }
    /// Throws JsonReadError for a missing required key or a value of another kind.
    static DebugSettings fromJson(const Json &json);
    Json toJson() const;

    /// A copy with `registrationServer` replaced (none keeps it).
    DebugSettings copyWith(const std::optional<QString> &registrationServer) const;
    const Fields &fields() const { return m_f; }
    const QString &registrationServer() const { return m_f.registrationServer; }

    bool operator==(const DebugSettings &other) const;

private:
    Fields m_f;
};

} // namespace qv
