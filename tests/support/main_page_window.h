#pragma once

#include "support/demo_sign_in.h"
#include "support/fake_sip_user_agent.h"
#include "support/local_service_fixture.h"
#include "support/pulse_server.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QQmlApplicationEngine;
class QQuickItem;
class QQuickWindow;

namespace qv {
class AppNavigator;
class CoreBloc;
class DialerBloc;
class PowerDialerBloc;
class QevApp;
class VoIPBloc;
} // namespace qv

namespace qv::test {

/**
 * @brief The application's window on a real X server, signed in as the local service's demo
 * agent and showing the main page of the "/core" route, with the scriptable user agent
 * behind the SIP line. Screenshots go to the test artefacts as "<prefix>-<name>.png".
 *
 *   MainPageWindow app("main-page");
 *   QVERIFY2(app.open(), qPrintable(app.errorText()));   // initTestCase
 *   app.lineUp();
 *   QTest::mouseClick(app.window(), Qt::LeftButton, {}, app.centre("navItem0"));
 */
class MainPageWindow
{
public:
    explicit MainPageWindow(QString prefix);
    ~MainPageWindow();

    /// Makes the line's user agent instead of the scriptable one (a real agent for a
    /// registrar); agent() is then null. Set before open().
    void setUserAgentFactory(std::function<std::unique_ptr<SipUserAgent>()> factory)
    {
        m_userAgentFactory = std::move(factory);
    }
    /// Signs in as another agent of the local service (`login` with the demo password) on the
    /// SIP login `sip` instead of the demo agent. Set before open().
    void signInAs(QString login, QString sip)
    {
        m_login = std::move(login);
        m_sip = std::move(sip);
    }
    /// The signed-in store and the application's repositories over it.
    SignInEnvironment &environment() { return m_env; }

    /// Starts the local service, signs in, shows the window and waits for the main page.
    bool open();
    void close();
    QString errorText() const { return m_error; }

    QQuickWindow *window() const { return m_window; }
    AppNavigator *navigator() const;
    CoreBloc *core() const;
    VoIPBloc *voip() const;
    /// The main page's dial-pad controller (made when the dial pad first shows).
    DialerBloc *dialer() const;
    PowerDialerBloc *powerDialer() const;
    /// The local service behind the window (faults, channel events, the request log).
    LocalServiceFixture &service() { return m_service; }
    /// The signed-in project as one with a CRM integration or without: the stored user now, and
    /// the service's accounts for the refreshes of the user that follow (until the service is reset).
    void setCrmIntegration(bool exists);
    /// The same for the account's wrap-up time after each call (on in the demo account): with
    /// none, the agent stays online and takes calls again as soon as one ends.
    void turnOffWrapUpTime();
    FakeSipUserAgent *agent() const { return m_agents.isEmpty() ? nullptr : m_agents.last().data(); }

    /// The transport connected and the line registered.
    void lineUp();
    /// A call ringing in from `user`.
    FakeSipCall *incoming(const QString &callId, const QString &user);

    /// The first visible item of that name.
    QQuickItem *item(const QString &objectName) const;
    /// The text of the snack bar on screen ("" when none), from any host in the scene: the main
    /// page's own host belongs to a page the route stack made, not to the window's objects.
    QString snackText() const;
    /// The scene point at `at` inside the named item (its centre when `at` is negative).
    QPoint point(const QString &objectName, QPointF at = QPointF(-1, -1)) const;
    /// Waits (bounded) until no page or dialog is still arriving.
    bool settle() const;
    /// Closes every route above the main page; true once it stands alone (bounded wait), then
    /// lets it settle.
    bool backToMainPage() const;
    bool click(const QString &objectName) const;
    /// The settings menu, reached the way the agent does (the avatar, then "Settings") from the
    /// main page alone; true once it is in front and settled.
    bool openSettingsMenu() const;
    QImage grab(const QString &name);
    QColor pixel(const QImage &image, QPoint at) const;
    /// Resizes the window and waits until the scene has followed.
    void resize(int width, int height);
    static bool near(const QColor &a, QRgb b, int tolerance = 10);

private:
    /// Writes one value of the stored account (and, with `serviceToo`, of the service's
    /// accounts) and keeps it against a late refresh.
    void holdAccountValue(const char *key, const Json &value, bool serviceToo);

    QString m_prefix;
    QString m_error;
    LocalServiceFixture m_service;
    // A sound server with null devices: without a usable device the agent is held in
    // do-not-disturb and no call rings.
    PulseServer m_pulse;
    SignInEnvironment m_env;
    std::unique_ptr<QevApp> m_app;
    QQmlApplicationEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;
    QList<QPointer<FakeSipUserAgent>> m_agents;
    std::function<std::unique_ptr<SipUserAgent>()> m_userAgentFactory;
    QString m_login;
    QString m_sip;
};

} // namespace qv::test
