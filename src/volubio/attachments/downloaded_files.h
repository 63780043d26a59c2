#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace qv {

/**
 * @brief Opens a downloaded attachment without ever running it: a document or picture
 * opens in the desktop's default viewer; a program or script (by extension, or a file
 * with the executable bit) is shown in its folder instead.
 */
class DownloadedFiles : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    /// True for programs and scripts: by extension, or a file marked executable.
    static bool isRunnable(const QString &path);
    /// What opening `path` hands to the desktop: the file, or its folder for a program.
    /// Empty when no file is there.
    static QUrl openTarget(const QString &path);
    /// Hands the target to the desktop; false when there is nothing to open or it refused.
    Q_INVOKABLE static bool open(const QString &path);
};

} // namespace qv
