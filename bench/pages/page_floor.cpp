// What Qt Quick itself holds under the same renderer, the floor below the app's figures:
//   telvano_pagefloor window   a window with one line of text
//   telvano_pagefloor form     a sign-in form in the Material look (two fields, a check box and
//                              a raised button)
// Links Qt alone (none of the app's code or libraries); prints its memory as the page benchmark
// does, once the first frame is shown and three seconds have passed.
#include "process_memory.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

namespace {

const char *const windowQml = R"(
import QtQuick
Window {
    width: 420; height: 640; visible: true
    Text { anchors.centerIn: parent; text: "Sign in"; font.pixelSize: 24 }
}
)";

const char *const formQml = R"(
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
ApplicationWindow {
    width: 420; height: 640; visible: true
    Material.theme: Material.Light
    ColumnLayout {
        anchors.centerIn: parent
        width: 320
        Label { text: "Sign in"; font.pixelSize: 24 }
        TextField { placeholderText: "Login"; Layout.fillWidth: true }
        TextField { placeholderText: "Password"; echoMode: TextInput.Password; Layout.fillWidth: true }
        CheckBox { text: "Remember me" }
        Button { text: "Sign in"; highlighted: true; Layout.fillWidth: true }
    }
}
)";

void figure(const QByteArray &name, double value)
{
    std::printf("figure %s %.2f\n", name.constData(), value);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QByteArray which = argc > 1 ? QByteArray(argv[1]) : QByteArray("form");
    if (which != "window" && which != "form") {
        std::fprintf(stderr, "usage: telvano_pagefloor window|form\n");
        return 2;
    }
    QQmlApplicationEngine engine;
    engine.loadData(which == "window" ? windowQml : formQml);
    auto *window = engine.rootObjects().isEmpty()
        ? nullptr
        : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 1;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [&app, which] {
            QTimer::singleShot(3000, &app, [&app, which] {
                const auto memory = qv::bench::Memory::now();
                figure(which + "_rss_mb", memory.rss);
                figure(which + "_pss_mb", memory.pss);
                figure(which + "_uss_mb", memory.uss);
                app.quit();
            });
        },
        Qt::SingleShotConnection);
    QTimer::singleShot(60000, &app, [] { std::exit(1); });
    return app.exec();
}
