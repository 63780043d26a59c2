#pragma once

#include "models/json.h"

#include <QObject>
#include <QString>
#include <optional>

namespace qv {

/// @brief What the call history requests.
class CallHistorySettings
{
    Q_GADGET
    Q_PROPERTY(QString periodInDays READ periodInDays CONSTANT)
    Q_PROPERTY(QString callsLimit READ callsLimit CONSTANT)

public:
    /// The fields in declaration order (also their JSON order).
    struct Fields
    {
        QString periodInDays = QStringLiteral("7"); ///< "periodInDays": days of call history (decimal text)
        QString callsLimit = QStringLiteral("25"); ///< "callsLimit": most calls requested (decimal text)
    };

    /// copyWith inputs: an omitted input keeps the current value.
    struct Changes
    {
        std::optional<QString> periodInDays {};
        std::optional<QString> callsLimit {};
    };

    CallHistorySettings() = default;
    explicit CallHistorySettings(Fields fields)
        : m_f(std::move(fields))
    { }

    /// Every field at its default.
    static CallHistorySettings defaultState() { return CallHistorySettings(); }
    /// Throws JsonReadError for a missing required key or a value of another kind.
    static CallHistorySettings fromJson(const Json &json);
    Json toJson() const;

    CallHistorySettings copyWith(const Changes &changes) const;
    const Fields &fields() const { return m_f; }
    const QString &periodInDays() const { return m_f.periodInDays; }
    const QString &callsLimit() const { return m_f.callsLimit; }

    bool operator==(const CallHistorySettings &other) const;

private:
    Fields m_f;
};

} // namespace qv
