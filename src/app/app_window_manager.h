#pragma once

#include "app/app.h"
#include "models/settings/application_settings.h"

#include <QPointer>
#include <QQuickWindow>
#include <QSize>

#include <optional>

namespace qv {

/**
 * @brief The one main window (global `appWindowManager`): size limits, size, title,
 * always-on-top, show and focus, close, and the interception of the close button.
 *
 * Works on the QQuickWindow that the QML root creates (attachWindow). Options applied
 * before the window exists wait for it; once it is there it is shown and focused. Every
 * operation but initialization acts only while the service is initialised.
 */
class AppWindowManager : public App
{
    Q_OBJECT

public:
    static AppWindowManager &instance();

    static constexpr QSize minimumSize { 320, 568 };
    static constexpr QSize maximumSize { 600, 800 };
    static QString title() { return QStringLiteral("Quorvanta Telvano"); }

    void attachWindow(QQuickWindow *window);
    QQuickWindow *window() const { return m_window; }

    void setupWindowSize(const ApplicationSettings &settings);
    void show();
    void close();
    std::optional<QSize> getSize() const;
    void setPreventClose(bool isPreventClose);
    bool isPreventClose() const { return m_preventClose; }
    void setAlwaysOnTop(bool isAlwaysOnTop);

    QCoro::Task<> dispose() override;

Q_SIGNALS:
    /// The close button was pressed while close interception is on.
    void closeRequested();
    /// The window was resized by the user or the system.
    void resized(QSize size);

protected:
    QCoro::Task<bool> initialization() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppWindowManager();
    void applyPending();

    QPointer<QQuickWindow> m_window;
    std::optional<ApplicationSettings> m_pending;
    bool m_preventClose = false;
    bool m_closing = false;
};

/// The program's main-window service.
inline AppWindowManager &appWindowManager = AppWindowManager::instance();

} // namespace qv
