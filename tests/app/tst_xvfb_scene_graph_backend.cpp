/*
 * Checks when the app falls back to Qt Quick's software renderer, and that a window drawn by it
 * still shows its content. The decision is tested as plain data: a table of GraphicsProbe values
 * goes through prefersSoftware(), so those rows need no particular hardware. The other test uses
 * the real display: it clears the environment, lets choose() act, and only then loads a QML
 * window, whose pixels are grabbed and compared.
 */
#include "app/app_window_manager.h"
#include "app/scene_graph_backend.h"
#include "app/software_layer_effects.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

namespace qv {

class TestSceneGraphBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choice_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("userChoice");
        QTest::addColumn<bool>("softwareGlForced");
        QTest::addColumn<bool>("gpuRenderNode");
        QTest::addColumn<bool>("displayHasDri");
        QTest::addColumn<bool>("software");
        QTest::newRow("X11 with a GPU") << "xcb" << false << false << true << true << false;
        QTest::newRow("X11 without a render node") << "xcb" << false << false << false << true << true;
        // The render node is present and DRI alone is missing, so this row fails if the X11
        // decision looks only at the node.
        QTest::newRow("X server without DRI (Xvfb, remote X)")
            << "xcb" << false << false << true << false << true;
        QTest::newRow("Mesa told to rasterise on the CPU") << "xcb" << false << true << true << true << true;
        QTest::newRow("Wayland with a GPU") << "wayland" << false << false << true << true << false;
        QTest::newRow("Wayland without a render node")
            << "wayland" << false << false << false << true << true;
        // Forced software GL, no render node and no DRI each call for software in the rows above;
        // the user's choice outranks all three.
        QTest::newRow("the user's renderer wins") << "xcb" << true << true << false << false << false;
        QTest::newRow("headless keeps Qt's default")
            << "offscreen" << false << false << false << false << false;
    }
    void choice()
    {
        QFETCH(QString, platform);
        QFETCH(bool, userChoice);
        QFETCH(bool, softwareGlForced);
        QFETCH(bool, gpuRenderNode);
        QFETCH(bool, displayHasDri);
        QFETCH(bool, software);
        GraphicsProbe probe;
        probe.platform = platform;
        probe.userChoice = userChoice;
        probe.softwareGlForced = softwareGlForced;
        probe.gpuRenderNode = gpuRenderNode;
        probe.displayHasDri = displayHasDri;
        QCOMPARE(SceneGraphBackend::prefersSoftware(probe), software);
    }

    // Xvfb rasterises GL on the CPU and offers no DRI: the app's window gets the software
    // renderer, and a card lifted by the Material shadow effect (a shader the software
    // renderer cannot run) is still drawn, with a hairline edge for its shadow.
    void xvfbWindowDrawsShadowedCardsWithTheSoftwareRenderer()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the X server the test run starts");
        // Qt reads both variables itself, so a value inherited from the shell could pick the
        // renderer in place of choose().
        qunsetenv("QT_QUICK_BACKEND");
        qunsetenv("QSG_RHI_BACKEND");
        const GraphicsProbe probe = SceneGraphBackend::probe();
        QVERIFY(!probe.displayHasDri);
        // Has to run before the engine creates a window: Qt takes the scene graph's graphics API
        // from what was set before the first QQuickWindow.
        QVERIFY(SceneGraphBackend::choose());
        QVERIFY(SoftwareLayerEffects::softwareRenderer());

        QQmlApplicationEngine engine;
        engine.loadData("import QtQuick\n"
                        "import QtQuick.Controls.Material.impl\n"
                        "Window {\n"
                        "    width: 200; height: 120; visible: true; color: 'white'\n"
                        "    Rectangle {\n"
                        "        objectName: 'card'\n"
                        "        x: 40; y: 30; width: 120; height: 60; color: '#1e88e5'\n"
                        "        layer.enabled: true\n"
                        "        layer.effect: ElevationEffect { elevation: 6 }\n"
                        "    }\n"
                        "}\n");
        // A QML error leaves this list empty, and constFirst() below needs an element.
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QVERIFY(window);
        appWindowManager.attachWindow(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
        QImage frame;
        // The comma expression grabs a fresh frame on each retry, as the first ones may not hold
        // the card yet. The pixel is the card's centre: 40 + 120 / 2 = 100 and 30 + 60 / 2 = 60.
        QTRY_VERIFY_WITH_TIMEOUT(
            (frame = window->grabWindow(), frame.pixelColor(100, 60) == QColor("#1e88e5")), 5000);
        auto *card = window->findChild<QQuickItem *>(QStringLiteral("card"));
        QVERIFY(card);
        QCOMPARE(card->property("border").value<QObject *>()->property("width").toReal(), 1.0);
        // The engine owns the window and deletes it when this function returns, so the manager has
        // to let go of it first.
        appWindowManager.attachWindow(nullptr);
    }
};

} // namespace qv

QTEST_MAIN(qv::TestSceneGraphBackend)
#include "tst_xvfb_scene_graph_backend.moc"
