#pragma once

#include "models/json.h"

#include <QObject>
#include <QString>
#include <optional>

namespace qv {

/// @brief Pace of the campaign power dialer.
class PowerDialerSettings
{
    Q_GADGET
    Q_PROPERTY(QString timeoutBetweenCalls READ timeoutBetweenCalls CONSTANT)
    Q_PROPERTY(QString dialingDuration READ dialingDuration CONSTANT)
    Q_PROPERTY(bool isPriority READ isPriority CONSTANT)

public:
    /// The fields in declaration order (also their JSON order).
    struct Fields
    {
        QString timeoutBetweenCalls = QStringLiteral(
            "60"); ///< "timeoutBetweenCalls": seconds between two dialer calls (decimal text)
        QString dialingDuration
            = QStringLiteral("30"); ///< "dialingDuration": dialing time of one call in seconds (decimal text)
        bool isPriority = false; ///< "isPriority": dialer calls take priority
    };

    /// copyWith inputs: an omitted input keeps the current value.
    struct Changes
    {
        std::optional<QString> timeoutBetweenCalls {};
        std::optional<QString> dialingDuration {};
        std::optional<bool> isPriority {};
    };

    PowerDialerSettings() = default;
    explicit PowerDialerSettings(Fields fields)
        : m_f(std::move(fields))
    { }

    /// Every field at its default.
    static PowerDialerSettings defaultState() { return PowerDialerSettings(); }
    /// Throws JsonReadError for a missing required key or a value of another kind.
    static PowerDialerSettings fromJson(const Json &json);
    Json toJson() const;

    PowerDialerSettings copyWith(const Changes &changes) const;
    const Fields &fields() const { return m_f; }
    const QString &timeoutBetweenCalls() const { return m_f.timeoutBetweenCalls; }
    const QString &dialingDuration() const { return m_f.dialingDuration; }
    bool isPriority() const { return m_f.isPriority; }

    bool operator==(const PowerDialerSettings &other) const;

private:
    Fields m_f;
};

} // namespace qv
