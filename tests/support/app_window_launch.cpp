/*
 * Brings up the real application window for a test in two stages, first the peers it talks to,
 * then the window itself. Each stage stops at the first failing step, fills `error` and leaves
 * what was already made in place, so a failed launch can still hand back an app and an engine. The
 * reachability checker is set up before the app and the QML exist; it lives outside `LaunchedApp`,
 * so its settings outlast the launch.
 */
#include "support/app_window_launch.h"

#include "app/app_internet_connection_checker.h"
#include "bootstrap/qev_app.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"
#include "support/pulse_server.h"
#include "ui/painting/styles_qml.h"

#include <QHostAddress>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

namespace qv::test {

bool startWindowPeers(
    SignInEnvironment &env, PulseServer &pulse, LocalServiceFixture &service, QString &error)
{
    if (!env.useTemporaryHome()) {
        error = QStringLiteral("no temporary home");
        return false;
    }
    if (!pulse.start()) {
        error = pulse.error();
        return false;
    }
    if (!service.start()) {
        error = service.errorText();
        return false;
    }
    return true;
}

bool launchAppWindow(AppContext *context, quint16 servicePort, LaunchedApp &launched, QString &error)
{
    // The internet is the local service here: a test may take it away and give it back.
    appInternetChecker.setFollowSystemNetwork(false);
    appInternetChecker.setProbes({ ReachabilityProbe { QHostAddress(QHostAddress::LocalHost), servicePort } },
        std::chrono::seconds(2), std::chrono::seconds(30));
    runTask(appInternetChecker.ensureInitialized());
    launched.app = std::make_unique<QevApp>(context);
    // Qt Quick Controls fixes its style when its QML is first loaded, so this has to come before
    // the engine's load().
    QQuickStyle::setStyle(QStringLiteral("Material"));
    Styles::loadFonts();
    launched.engine = new QQmlApplicationEngine;
    launched.engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    launched.engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Telvano/Main.qml")));
    // load() returns nothing; an empty root list is how a QML error shows up.
    if (launched.engine->rootObjects().isEmpty()) {
        error = QStringLiteral("the window did not load");
        return false;
    }
    launched.window = qobject_cast<QQuickWindow *>(launched.engine->rootObjects().first());
    launched.window->resize(420, 760);
    if (!QTest::qWaitForWindowExposed(launched.window)) {
        error = QStringLiteral("the window was not shown");
        return false;
    }
    return true;
}

} // namespace qv::test
