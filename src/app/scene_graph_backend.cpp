/*
 * Decides at start-up whether Qt Quick draws in software. choose() passes the snapshot from
 * probe() to prefersSoftware() and sets the graphics API only on a yes; otherwise Qt's own
 * selection stands. The rule reads nothing but the snapshot, so it can be tried with made-up
 * values.
 */
#include "app/scene_graph_backend.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGui/qguiapplication_platform.h>

#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace qv {
namespace {

bool anyGpuRenderNode()
{
    const QDir dri(QStringLiteral("/dev/dri"));
    // Device nodes are neither regular files nor directories, so the listing needs the System
    // filter.
    const QStringList nodes = dri.entryList({ QStringLiteral("renderD*") }, QDir::System);
    for (const QString &node : nodes) {
        // Opening the node, not just finding it, shows that this process has the rights to use it.
        const int fd = ::open(QFile::encodeName(dri.filePath(node)).constData(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
}

bool xServerHasExtension(xcb_connection_t *connection, const char *name)
{
    const xcb_query_extension_cookie_t cookie
        = xcb_query_extension(connection, uint16_t(std::strlen(name)), name);
    // Blocks until the server answers. The reply is null on failure, which counts as absent; the
    // caller must free it, and free() accepts null.
    xcb_query_extension_reply_t *reply = xcb_query_extension_reply(connection, cookie, nullptr);
    const bool present = reply && reply->present;
    std::free(reply);
    return present;
}

bool displayHandsOutGpuBuffers()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    // Without an X11 connection the answer is yes, so a failed lookup alone does not select
    // software.
    if (!connection)
        return true;
    return xServerHasExtension(connection, "DRI3") || xServerHasExtension(connection, "DRI2");
}

} // namespace

bool SceneGraphBackend::prefersSoftware(const GraphicsProbe &probe)
{
    if (probe.userChoice)
        return false;
    // Headless platforms keep Qt's own default; only screens a person looks at are concerned.
    if (probe.platform != QLatin1String("xcb") && probe.platform != QLatin1String("wayland"))
        return false;
    if (probe.softwareGlForced || !probe.gpuRenderNode)
        return true;
    // With a usable render node, xcb without DRI3 or DRI2 still gets software, while wayland keeps
    // the default.
    return probe.platform == QLatin1String("xcb") && !probe.displayHasDri;
}

GraphicsProbe SceneGraphBackend::probe()
{
    GraphicsProbe probe;
    probe.platform = QGuiApplication::platformName();
    probe.userChoice
        = qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND");
    const QString gallium = qEnvironmentVariable("GALLIUM_DRIVER");
    probe.softwareGlForced = qEnvironmentVariableIntValue("LIBGL_ALWAYS_SOFTWARE") != 0
        || gallium == QLatin1String("llvmpipe") || gallium == QLatin1String("softpipe");
    probe.gpuRenderNode = anyGpuRenderNode();
    if (probe.platform == QLatin1String("xcb"))
        probe.displayHasDri = displayHandsOutGpuBuffers();
    return probe;
}

bool SceneGraphBackend::choose()
{
    if (!prefersSoftware(probe()))
        return false;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return true;
}

} // namespace qv
