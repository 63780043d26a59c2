#pragma once

#include <QString>

#include <memory>

class QQmlApplicationEngine;
class QQuickWindow;

namespace qv {
class AppContext;
class QevApp;
} // namespace qv

namespace qv::test {

class LocalServiceFixture;
class PulseServer;
class SignInEnvironment;

/// The peers of a window of the app: a temporary home for `env`, the sound server and the
/// local service, started in that order. False, with `error`, at the first that fails.
bool startWindowPeers(
    SignInEnvironment &env, PulseServer &pulse, LocalServiceFixture &service, QString &error);

/// What launchAppWindow made; the caller owns the engine (and so the window).
struct LaunchedApp
{
    std::unique_ptr<QevApp> app;
    QQmlApplicationEngine *engine = nullptr;
    QQuickWindow *window = nullptr;
};

/**
 * The application's own window as the program makes it, over `context`: the internet is the
 * local service on loopback at `servicePort`, the start-up composition (`QevApp`), the
 * Material style and the fonts, the main QML file in a 420×760 window, shown. The caller
 * starts the application (`app->start()`) once it is ready. False, with `error`, when the
 * window did not load or was not shown.
 */
bool launchAppWindow(AppContext *context, quint16 servicePort, LaunchedApp &launched, QString &error);

} // namespace qv::test
