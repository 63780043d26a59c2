#pragma once

#include "models/json.h"

#include <QObject>
#include <QString>
#include <optional>

namespace qv {

/// @brief The main window and the interface language.
class ApplicationSettings
{
    Q_GADGET
    Q_PROPERTY(bool alwaysOnTop READ alwaysOnTop CONSTANT)
    Q_PROPERTY(QString lang READ lang CONSTANT)
    Q_PROPERTY(double appWidth READ appWidth CONSTANT)
    Q_PROPERTY(double appHeight READ appHeight CONSTANT)

public:
    /// The fields in declaration order (also their JSON order).
    struct Fields
    {
        bool alwaysOnTop = true; ///< "alwaysOnTop": the window stays above the others
        QString lang = QStringLiteral("en"); ///< "lang": the interface language code
        double appWidth = 400.0; ///< "appWidth": window width in logical pixels
        double appHeight = 710.0; ///< "appHeight": window height in logical pixels
    };

    /// copyWith inputs: an omitted input keeps the current value.
    struct Changes
    {
        std::optional<bool> alwaysOnTop {};
        std::optional<QString> lang {};
        std::optional<double> appWidth {};
        std::optional<double> appHeight {};
    };

    ApplicationSettings() = default;
    explicit ApplicationSettings(Fields fields)
        : m_f(std::move(fields))
    { }

    /// Every field at its default.
    static ApplicationSettings defaultState() { return ApplicationSettings(); }
    /// Throws JsonReadError for a missing required key or a value of another kind.
    static ApplicationSettings fromJson(const Json &json);
    Json toJson() const;

    ApplicationSettings copyWith(const Changes &changes) const;
    const Fields &fields() const { return m_f; }
    bool alwaysOnTop() const { return m_f.alwaysOnTop; }
    const QString &lang() const { return m_f.lang; }
    double appWidth() const { return m_f.appWidth; }
    double appHeight() const { return m_f.appHeight; }

    bool operator==(const ApplicationSettings &other) const;

private:
    Fields m_f;
};

} // namespace qv
