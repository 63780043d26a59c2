/*
 * Finds out whether QML modules can be imported by compiling a tiny component for each in the
 * engine this object belongs to. problemImporting() walks the list and stops at the first failure,
 * importErrors() does the probing and remembers the answers, and debianPackage() derives the
 * package named in the message.
 */
#include "ui/widgets/qml_modules.h"

#include "app/app_logs.h"
#include "ui/translation/json_translator.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>

namespace qv {

QString QmlModules::debianPackage(const QString &uri)
{
    // "Qt.labs.folderlistmodel" becomes "qml6-module-qt-labs-folderlistmodel".
    return QStringLiteral("qml6-module-") + uri.toLower().replace(QLatin1Char('.'), QLatin1Char('-'));
}

QString QmlModules::importErrors(const QString &uri)
{
    // A remembered empty string means the module imports, so the test is whether an entry exists,
    // not whether it has text.
    if (const auto known = m_errors.constFind(uri); known != m_errors.constEnd())
        return *known;
    QQmlEngine *engine = qmlEngine(this);
    if (!engine)
        return {};
    // Compiled, never made: the import itself is resolved (its plugin loaded) here.
    QQmlComponent probe(engine);
    probe.setData(QStringLiteral("import QtQml\nimport %1\nQtObject {}\n").arg(uri).toUtf8(),
        QUrl(QStringLiteral("qrc:/qv/module-probe.qml")));
    QStringList errors;
    if (probe.isError()) {
        for (const QQmlError &error : probe.errors())
            errors << error.toString();
    }
    QString answer = errors.join(QStringLiteral("; "));
    m_errors.insert(uri, answer);
    return answer;
}

QString QmlModules::problemImporting(const QStringList &uris)
{
    for (const QString &uri : uris) {
        const QString errors = importErrors(uri);
        if (errors.isEmpty())
            continue;
        // The raw QML errors go to the log; the caller gets only the translated sentence.
        log.e(
            this, QStringLiteral("problemImporting: the QML module %1 cannot be imported").arg(uri), errors);
        return formatNamed(
            QCoreApplication::translate("qv",
                "This window cannot open: the QML module {module} is not installed or cannot be "
                "loaded (Debian package {package})."),
            { { QStringLiteral("module"), uri }, { QStringLiteral("package"), debianPackage(uri) } });
    }
    return {};
}

} // namespace qv
