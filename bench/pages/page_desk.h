#pragma once

#include "process_memory.h"
#include "support/demo_sign_in.h"
#include "support/fake_sip_user_agent.h"
#include "support/local_service_fixture.h"
#include "support/pulse_server.h"

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QQmlApplicationEngine;
class QQuickItem;
class QQuickWindow;

namespace qv {
class AppNavigator;
class QevApp;
class VoIPBloc;
} // namespace qv

namespace qv::bench {

/**
 * @brief When the window's frames reach the screen, on one clock with the caller.
 *
 * Frames are stamped as the scene graph swaps them (on whichever thread renders), so a
 * figure is the time from the caller's stamp to the first frame swapped after it.
 */
class FrameClock : public QObject
{
public:
    explicit FrameClock(QQuickWindow *window);

    /// Milliseconds since the clock started.
    double now() const;
    /// The first frame swapped after `since` (waits up to `timeoutMs`, running the event loop).
    std::optional<double> frameAfter(double since, int timeoutMs = 5000);
    /// The first frame swapped after `condition` first held (checked as each frame is
    /// prepared on this thread), or nothing within `timeoutMs`.
    std::optional<double> frameWhen(const std::function<bool()> &condition, int timeoutMs = 10000);
    /// The frames swapped between the two times, in order.
    QList<double> swapsBetween(double from, double to) const;

private:
    QQuickWindow *m_window;
    QElapsedTimer m_clock;
    mutable QMutex m_lock;
    QList<double> m_swaps;
};

/**
 * @brief The application's own window and routes on the X server, against the local service,
 * a null-sink sound server and the scriptable SIP agent: started at the sign-in page, signed
 * in the way the sign-in page does it.
 */
class PageDesk
{
public:
    PageDesk();
    ~PageDesk();

    /// Services, the application and its window, up to the sign-in form.
    bool startAtSignIn();
    /// Signs the demo agent in; returns when the main page has settled. `authorised` is the
    /// clock's time just before the last step (the stored user and its status), and
    /// `firstFrame` the first frame that holds the main page.
    bool signIn(double *authorised = nullptr, double *firstFrame = nullptr);
    /// How long the agent takes at the account picker between the sign-in's answer and the
    /// choice (the main page's types are compiled meanwhile). Default 1 s.
    void setAccountChoiceMs(int ms) { m_accountChoiceMs = ms; }
    /// Which of the demo agent's accounts signIn() picks (0, the default: the first, with the
    /// messenger and 30 s of after-call wrap-up; 1: the second, with neither).
    void setAccount(int index) { m_account = index; }
    /// Whether the internet check finds the internet (before startAtSignIn). Without it the
    /// service and the phone line still answer: the check's probe goes to a closed port, as
    /// where public DNS is blocked.
    void setInternetReachable(bool reachable) { m_internetReachable = reachable; }
    QString error() const { return m_error; }

    QQuickWindow *window() const { return m_window; }
    FrameClock &clock() { return *m_clock; }
    test::LocalServiceFixture &service() { return m_service; }
    AppNavigator *navigator() const;
    VoIPBloc *voip() const;
    FakeSipUserAgent *agent() const { return m_agents.isEmpty() ? nullptr : m_agents.last().data(); }
    /// The null-sink sound server the application plays its call sounds on.
    const test::PulseServer &pulse() const { return m_pulse; }

    QQuickItem *item(const QString &objectName) const;
    QQuickItem *anyItem(const QString &objectName) const;
    /// The scene point at the centre of the named item.
    QPoint centre(const QString &objectName) const;
    bool settle(int timeoutMs = 5000) const;
    /// Waits (bounded) until `condition` holds, running the event loop.
    static bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000);
    void lineUp();
    FakeSipCall *incoming(const QString &callId, const QString &user);

private:
    QString m_error;
    test::LocalServiceFixture m_service;
    test::PulseServer m_pulse;
    test::SignInEnvironment m_env;
    std::unique_ptr<QevApp> m_app;
    QQmlApplicationEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;
    std::unique_ptr<FrameClock> m_clock;
    QList<QPointer<FakeSipUserAgent>> m_agents;
    int m_accountChoiceMs = 1000;
    qsizetype m_account = 0;
    bool m_internetReachable = true;
};

} // namespace qv::bench
