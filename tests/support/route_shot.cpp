/*
 * Builds a signed-in application around a real window and puts one route's QML view into it at a
 * time. open() has to succeed before show(), shoot() or click(), since these use the core, engine
 * and window it creates. Each show() hides the earlier page, makes a RouteScope from the core's
 * controllers and the route's own providers, and feeds the scope's properties to the view. close()
 * takes things down in dependency order, from the page to the service.
 */
#include "support/route_shot.h"
#include "support/frame_swaps.h"

#include "bloc/core/core_bloc.h"
#include "bloc/voip/voip_bloc.h"
#include "bootstrap/qev_app.h"
#include "support/test_support.h"
#include "ui/painting/styles_qml.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace qv::test {

namespace {

const char *const kWindow = R"(
import QtQuick
import Telvano.Ui
ThemedWindow {
    visible: true
}
)";

} // namespace

RouteShot::RouteShot(QString prefix)
    : m_prefix(std::move(prefix))
{ }

RouteShot::~RouteShot()
{
    close();
}

bool RouteShot::open(QSize size, const std::function<void()> &beforeCore)
{
    m_size = size;
    // The style has to be chosen before any QML that imports Qt Quick Controls is loaded; later it
    // would have no effect.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    Styles::loadFonts();
    if (!m_env.useTemporaryHome()) {
        m_error = QStringLiteral("no temporary home");
        return false;
    }
    if (!m_service.start()) {
        m_error = m_service.errorText();
        return false;
    }
    m_env.rebuild();
    signInDemoAgent(*m_env.appRepository());
    QDir().mkpath(artifactsDir());
    m_engine = new QQmlEngine();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent window(m_engine);
    window.setData(kWindow, QUrl(QStringLiteral("qrc:/tests/ShotWindow.qml")));
    m_window.reset(qobject_cast<QQuickWindow *>(window.create()));
    if (!m_window) {
        m_error = window.errorString();
        return false;
    }
    m_window->resize(size);
    if (!QTest::qWaitForWindowExposed(m_window.get())) {
        m_error = QStringLiteral("the window was not shown");
        return false;
    }
    if (beforeCore)
        beforeCore();
    m_core = std::make_unique<CoreHarness>(*m_env.context);
    m_core->start();
    return true;
}

// The null checks let this run after an open() that stopped halfway, which leaves what it had
// started for close() or the destructor to clear.
void RouteShot::close()
{
    hide();
    if (m_core) {
        m_core->close();
        m_core.reset();
    }
    // QML objects must not outlive their engine, so the window goes first and the engine, a plain
    // pointer, is deleted after it.
    m_window.reset();
    delete m_engine;
    m_engine = nullptr;
    if (m_env.context)
        m_env.clear();
    m_service.stop();
}

QQuickItem *RouteShot::show(const RouteSpec &spec, const QVariantMap &arguments)
{
    hide();
    CoreBloc *core = m_core->bloc();
    VoIPBloc *voip = m_core->voip();
    std::vector<Provider> providers;
    // These providers capture plain pointers into the harness, so the scope has to end before
    // m_core does; close() ensures that by calling hide() first.
    providers.push_back(share<CoreBloc>(QStringLiteral("coreBloc"), [core](RouteScope &) { return core; }));
    providers.push_back(share<VoIPBloc>(QStringLiteral("voipBloc"), [voip](RouteScope &) { return voip; }));
    for (const Provider &provider : spec.providers)
        providers.push_back(provider);
    m_scope = std::make_unique<RouteScope>(m_env.context.get(), std::move(providers));
    QVariantMap properties = m_scope->properties(spec.viewProperties);
    // insert() overwrites equal keys, so a caller's argument wins over a property of the same name
    // from the scope.
    properties.insert(arguments);
    QQmlComponent component(m_engine, spec.view);
    if (!component.isReady()) {
        qWarning() << spec.name << component.errorString();
        return nullptr;
    }
    // Initial properties are set while the object is being created, which is what lets the view
    // declare them as required.
    m_view.reset(component.createWithInitialProperties(properties));
    auto *item = qobject_cast<QQuickItem *>(m_view.get());
    if (!item) {
        qWarning() << spec.name << component.errorString();
        return nullptr;
    }
    // An item made from a component has no visual parent and is not drawn until it gets one. The
    // size is set once, not bound, so shoot() has to resize the item itself.
    item->setParentItem(m_window->contentItem());
    item->setSize(m_window->contentItem()->size());
    return item;
}

QQuickItem *RouteShot::show(const QString &routeName, const QVariantMap &arguments)
{
    const auto routes = QevApp::getRoutes();
    const auto it = routes.find(routeName);
    if (it == routes.end()) {
        qWarning() << "no route" << routeName;
        return nullptr;
    }
    return show(it->second, arguments);
}

void RouteShot::hide()
{
    // The view goes before the scope because its bindings may still read the scope's controllers.
    m_view.reset();
    if (m_scope)
        runTask(m_scope->close());
    m_scope.reset();
}

bool RouteShot::shoot(QQuickItem *item, const QString &name, const QList<int> &widths, int height)
{
    bool saved = true;
    // A failed width turns the result false but does not end the loop, so the remaining pictures
    // are still taken.
    for (const int width : widths) {
        m_window->resize(width, height);
        if (!QTest::qWaitFor([&] { return m_window->width() == width; }, 3000))
            qWarning("shoot: the window kept its width; drawing it as it is");
        item->setSize(QSizeF(width, height));
        // The swap watcher exists before the update is requested, so the requested frame cannot
        // slip past ahead of it.
        qv::test::FrameSwaps swapped(m_window.get());
        m_window->requestUpdate();
        swapped.wait(2000);
        QTest::qWait(250);
        const QImage image = m_window->grabWindow();
        const QString file
            = QDir(artifactsDir()).filePath(QStringLiteral("%1%2_%3.png").arg(m_prefix, name).arg(width));
        if (image.isNull() || !image.save(file)) {
            qWarning() << "shoot: could not save" << file;
            saved = false;
        }
    }
    m_window->resize(m_size);
    item->setSize(m_size);
    return saved;
}

QQuickItem *RouteShot::child(QObject *root, const QString &objectName)
{
    return root ? root->findChild<QQuickItem *>(objectName) : nullptr;
}

bool RouteShot::visibleChild(QObject *root, const QString &objectName)
{
    QQuickItem *item = child(root, objectName);
    return item && item->isVisible();
}

void RouteShot::click(QQuickItem *item) const
{
    if (!item) {
        qWarning("click: no item");
        return;
    }
    // mouseClick() takes window coordinates: an unscaled 100 by 40 item at scene position (20, 10)
    // is clicked at (70, 30).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

} // namespace qv::test
