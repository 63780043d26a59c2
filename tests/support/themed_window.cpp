/*
 * Sets the style and the fonts, loads a one-object QML document from memory and waits until its
 * window is on screen. The steps run in that order, and the first that fails ends the call with
 * null and a reason. The engine reaches the caller's reference before loading, so it is set on
 * failure too.
 */
#include "support/themed_window.h"

#include "ui/painting/styles_qml.h"

#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

namespace qv::test {

QQuickWindow *showThemedWindow(QObject *owner, QQmlApplicationEngine *&engine, QSize size, QString *error)
{
    const auto fail = [error](const QString &why) -> QQuickWindow * {
        if (error)
            *error = why;
        return nullptr;
    };
    // Qt Quick Controls takes its style once, so it is set before any QML loads.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    Styles::loadFonts();
    engine = new QQmlApplicationEngine(owner);
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine->loadData(QStringLiteral("import QtQuick\nimport Telvano.Ui\n"
                                    "ThemedWindow { width: %1; height: %2; visible: true }")
                         .arg(size.width())
                         .arg(size.height())
                         .toUtf8());
    if (engine->rootObjects().isEmpty())
        return fail(QStringLiteral("the themed window did not load"));
    auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
    if (!window)
        return fail(QStringLiteral("the root object is not a window"));
    if (!QTest::qWaitForWindowExposed(window))
        return fail(QStringLiteral("the window was not shown"));
    return window;
}

} // namespace qv::test
