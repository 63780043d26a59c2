#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace qv {

/**
 * @brief Whether QML modules that Qt loads only when a view first needs them can be imported,
 * asked before the view is made.
 *
 * Qt's non-native file dialog is made from QML at its first open(); when a module it
 * imports is not installed (Qt.labs.folderlistmodel, a package of its own on Debian), Qt 6.4
 * only warns and the process then crashes, a live call with it. A view asks first and shows
 * the answer instead: which module is missing and which Debian package brings it.
 *
 *   const problem = QmlModules.problemImporting(["QtQuick.Dialogs.quickimpl", "Qt.labs.folderlistmodel"]);
 *   if (problem.length === 0)
 *       dialog.open();
 *
 * (scripts/check_qml_modules finds the same at build time.)
 */
class QmlModules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    /// "" when every module of `uris` imports in this engine; else a sentence for the agent
    /// naming the first that does not and its package. Each module's answer is kept for the
    /// engine's life.
    Q_INVOKABLE QString problemImporting(const QStringList &uris);

    /// The Debian package that ships the QML module `uri` (Debian names it after the module).
    static QString debianPackage(const QString &uri);

private:
    /// The errors of importing `uri` ("" when it imports).
    QString importErrors(const QString &uri);

    QHash<QString, QString> m_errors;
};

} // namespace qv
