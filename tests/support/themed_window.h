#pragma once

#include <QSize>
#include <QString>

class QObject;
class QQmlApplicationEngine;
class QQuickWindow;

namespace qv::test {

/**
 * @brief The kit's themed window for a view test, shown at `size`: the Material style, the
 * app's fonts and an engine (owned by `owner`) that imports the app's modules.
 *
 * @return the window, or null with `error` set when it could not be shown.
 */
QQuickWindow *showThemedWindow(
    QObject *owner, QQmlApplicationEngine *&engine, QSize size, QString *error = nullptr);

} // namespace qv::test
