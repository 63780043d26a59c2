#pragma once

#include "models/json.h"

#include <QObject>
#include <QString>
#include <optional>

namespace qv {

/// @brief What the visitor-insight panel requests and shows.
class OstrelSettings
{
    Q_GADGET
    Q_PROPERTY(QString periodInDays READ periodInDays CONSTANT)
    Q_PROPERTY(QString sessionsLimit READ sessionsLimit CONSTANT)
    Q_PROPERTY(bool enabledGeneralInfo READ enabledGeneralInfo CONSTANT)
    Q_PROPERTY(bool enabledTopPagesForPeriod READ enabledTopPagesForPeriod CONSTANT)
    Q_PROPERTY(bool enabledAllSessionsForPeriod READ enabledAllSessionsForPeriod CONSTANT)

public:
    /// The fields in declaration order (also their JSON order).
    struct Fields
    {
        QString periodInDays
            = QStringLiteral("7"); ///< "periodInDays": days of visitor history (decimal text)
        QString sessionsLimit = QStringLiteral("10"); ///< "sessionsLimit": sessions requested (decimal text)
        bool enabledGeneralInfo = true; ///< "enabledGeneralInfo": show the general information
        bool enabledTopPagesForPeriod
            = true; ///< "enabledTopPagesForPeriod": show the top pages of the period
        bool enabledAllSessionsForPeriod
            = true; ///< "enabledAllSessionsForPeriod": show all sessions of the period
    };

    /// copyWith inputs: an omitted input keeps the current value.
    struct Changes
    {
        std::optional<QString> periodInDays {};
        std::optional<QString> sessionsLimit {};
        std::optional<bool> enabledGeneralInfo {};
        std::optional<bool> enabledTopPagesForPeriod {};
        std::optional<bool> enabledAllSessionsForPeriod {};
    };

    OstrelSettings() = default;
    explicit OstrelSettings(Fields fields)
        : m_f(std::move(fields))
    { }

    /// Every field at its default.
    static OstrelSettings defaultState() { return OstrelSettings(); }
    /// Throws JsonReadError for a missing required key or a value of another kind.
    static OstrelSettings fromJson(const Json &json);
    Json toJson() const;

    OstrelSettings copyWith(const Changes &changes) const;
    const Fields &fields() const { return m_f; }
    const QString &periodInDays() const { return m_f.periodInDays; }
    const QString &sessionsLimit() const { return m_f.sessionsLimit; }
    bool enabledGeneralInfo() const { return m_f.enabledGeneralInfo; }
    bool enabledTopPagesForPeriod() const { return m_f.enabledTopPagesForPeriod; }
    bool enabledAllSessionsForPeriod() const { return m_f.enabledAllSessionsForPeriod; }

    bool operator==(const OstrelSettings &other) const;

private:
    Fields m_f;
};

} // namespace qv
