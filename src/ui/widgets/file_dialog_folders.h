#pragma once

#include <QList>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace qv {

/**
 * @brief The folder a file dialog opens in: the folder of the file it proposes, else the
 * last folder a file was chosen from in this session, else the home folder.
 *
 * Qt's own file dialog opens in the program's working folder, which means nothing to the
 * agent (a source checkout when started from one).
 *
 *   dialog.currentFolder = FileDialogFolders.startFolder(dialog.selectedFile);
 *   ...
 *   onAccepted: FileDialogFolders.remember(dialog.selectedFiles)
 */
class FileDialogFolders : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    /// Where a dialog proposing `proposedFile` (empty for none) opens.
    Q_INVOKABLE static QUrl startFolder(const QUrl &proposedFile);
    /// Keeps the folder of the first of `chosen` for the next dialog.
    Q_INVOKABLE static void remember(const QList<QUrl> &chosen);
};

} // namespace qv
