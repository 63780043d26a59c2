#include "app/app_config.h"
#include "app/app_deep_linking.h"
#include "app/app_deep_linking_channel.h"
#include "app/app_logs.h"
#include "app/malloc_arenas.h"
#include "app/scene_graph_backend.h"
#include "bootstrap/bootstrap.h"

#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

#include <cstdio>
#include <memory>

namespace {

QCoro::Task<> start(qv::Bootstrap *bootstrap)
{
    QString reason;
    try {
        co_await bootstrap->run();
        co_return;
    } catch (const std::exception &e) {
        qv::log.e("main", QStringLiteral("start-up failed"), qv::LogError(e));
        reason = QString::fromUtf8(e.what());
    } catch (...) {
        reason = QStringLiteral("unknown error");
    }
    qv::log.flush();
    // Whatever the debug level, whoever started the program learns why it stopped, and no
    // process without a window is left holding the link socket.
    std::fprintf(stderr, "Quorvanta Telvano cannot start: %s\n", qPrintable(reason));
    std::fflush(stderr);
    QCoreApplication::exit(1);
}

} // namespace

int main(int argc, char *argv[])
{
    qv::MallocArenas::limit();
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Quorvanta Telvano"));
    QGuiApplication::setOrganizationName(QStringLiteral("Quorvanta"));
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvanta-telvano"));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // Without a GPU, Qt Quick's own software renderer draws the pages for far less memory
    // than OpenGL rasterised on the CPU.
    const bool softwareRenderer = qv::SceneGraphBackend::choose();

    // A link given to a later launch (the browser's answer to a web sign-in, a call link)
    // goes to the instance that already runs.
    const QStringList arguments = QCoreApplication::arguments();
    if (qv::AppDeepLinkingChannel::handOverToRunningInstance(arguments))
        return 0;
    qv::AppDeepLinkingChannel links;
    links.setInitialLinks(qv::AppDeepLinkingChannel::linksFromArguments(arguments));
    links.listen();
    qv::appDeepLinking.setChannel(&links);

    qv::appConfig.ensureInitialized(std::make_shared<qv::ProdStage>());
    if (softwareRenderer)
        qv::log.i("main", QStringLiteral("no GPU to draw on: Qt Quick's software renderer draws the window"));

    // The engine goes before the start-up's objects: the views hold on to the root object.
    auto engine = std::make_unique<QQmlApplicationEngine>();
    QObject::connect(
        engine.get(), &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    qv::Bootstrap bootstrap(engine.get());
    // Started from inside the event loop, so that a failing start-up always ends it.
    QMetaObject::invokeMethod(
        &app, [&bootstrap] { start(&bootstrap); }, Qt::QueuedConnection);
    const int code = app.exec();
    qv::log.i("main", QStringLiteral("the event loop ended: code %1").arg(code));
    // Every way of quitting ends here: what the keyring kept the store from writing is tried
    // once more, and the agent hears what stays unsaved.
    try {
        QCoro::waitFor(bootstrap.saveBeforeExit());
    } catch (const std::exception &e) {
        qv::log.e("main", QStringLiteral("saveBeforeExit"), qv::LogError(e));
    }
    engine.reset();
    return code;
}
