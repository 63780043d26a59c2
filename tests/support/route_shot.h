#pragma once

#include "bloc/provider/route_scope.h"
#include "support/core_harness.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace qv::test {

/**
 * @brief A pushed page of the application on a real X server, for screenshots and for driving
 * it with real input: the local service, the demo agent signed in, the kit's themed window and
 * the main page's controllers (its "coreBloc" and "voipBloc" are what a pushed route finds
 * above it). One page is shown at a time; screenshots go to the test artefacts as
 * "<prefix><name>_<width>.png".
 *
 *   RouteShot shots(QStringLiteral("settings_"));
 *   QVERIFY2(shots.open(QSize(640, 700)), qPrintable(shots.errorText()));   // initTestCase
 *   QQuickItem *page = shots.show(QStringLiteral("AboutView"));
 *   QVERIFY(shots.shoot(page, QStringLiteral("about"), { 360, 640 }, 700));
 */
class RouteShot
{
public:
    explicit RouteShot(QString prefix);
    ~RouteShot();

    /// Starts the service in a temporary home, signs in, shows the window at `size` and starts
    /// the main page's controllers; `beforeCore` runs on the signed-in store just before.
    bool open(QSize size, const std::function<void()> &beforeCore = {});
    void close();
    QString errorText() const { return m_error; }

    SignInEnvironment &environment() { return m_env; }
    LocalServiceFixture &service() { return m_service; }
    CoreHarness &core() { return *m_core; }
    QQuickWindow *window() const { return m_window.get(); }

    /// The view of `spec` made as the application makes it (its providers, its view's
    /// required properties, then `arguments`), filling the window; the page shown before is
    /// closed first. Null, with a warning, when it cannot be made.
    QQuickItem *show(const RouteSpec &spec, const QVariantMap &arguments = {});
    /// The same for the application's route of that name.
    QQuickItem *show(const QString &routeName, const QVariantMap &arguments = {});
    /// The scope of the page shown (its controllers).
    RouteScope *scope() const { return m_scope.get(); }
    /// Closes the page shown and its controllers.
    void hide();

    /// Draws the window at each width and `height` and saves it; the window and `item` go
    /// back to their size afterwards. False when a picture could not be taken or saved.
    bool shoot(QQuickItem *item, const QString &name, const QList<int> &widths, int height);

    static QQuickItem *child(QObject *root, const QString &objectName);
    /// Whether the named item is there and visible.
    static bool visibleChild(QObject *root, const QString &objectName);
    /// A left click at the item's centre.
    void click(QQuickItem *item) const;

private:
    QString m_prefix;
    QString m_error;
    QSize m_size;
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    QQmlEngine *m_engine = nullptr;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<CoreHarness> m_core;
    std::unique_ptr<RouteScope> m_scope;
    std::unique_ptr<QObject> m_view;
};

} // namespace qv::test
