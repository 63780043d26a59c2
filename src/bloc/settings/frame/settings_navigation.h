#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQmlIntegration>

namespace qv {

class AppNavigator;
class CoreBloc;

/**
 * @brief How the settings views move: the menu opens a page by its route name; a page
 * opened from the menu is left through leave(), which first asks the main page's controller
 * to send the stored settings to the service (it reports the outcome) and then closes the page.
 */
class SettingsNavigation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings routes provide it.")

public:
    SettingsNavigation(CoreBloc *core, AppNavigator *navigator, QObject *parent = nullptr);

    Q_INVOKABLE void open(const QString &page);
    /// With `save`, queues the upload of the settings first; then closes the top page.
    Q_INVOKABLE void leave(bool save);

private:
    QPointer<CoreBloc> m_core;
    QPointer<AppNavigator> m_navigator;
};

} // namespace qv
