#include "app/app_config.h"
#include "app/app_logs.h"
#include "bootstrap.h"

#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TelvanoPlugin)

namespace {

QCoro::Task<> start(qv::Bootstrap *bootstrap)
{
    try {
        co_await bootstrap->run();
    } catch (const std::exception &e) {
        qv::log.e("main", QStringLiteral("start-up failed"), qv::LogError(e));
        qv::log.flush();
        QCoreApplication::exit(1);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Quorvanta Telvano"));
    QGuiApplication::setOrganizationName(QStringLiteral("Quorvanta"));
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvanta-telvano"));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    qv::appConfig.ensureInitialized(std::make_shared<qv::ProdStage>());

    QQmlApplicationEngine engine;
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    qv::Bootstrap bootstrap(&engine);
    start(&bootstrap);
    return app.exec();
}
