// Shows the control gallery of the kit.
#include "ui/painting/styles_qml.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TelvanoGalleryPlugin)

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // Must run before any QML that imports Qt Quick Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    qv::Styles::loadFonts();
    QQmlApplicationEngine engine;
    // The connection is queued because load() can report failure before exec() starts, when a
    // direct exit(1) would have no event loop to end.
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Telvano/Gallery/ControlGallery.qml")));
    return QGuiApplication::exec();
}
