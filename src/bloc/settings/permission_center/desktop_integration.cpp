#include "bloc/settings/permission_center/desktop_integration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace qv {

namespace {

const QString defaultSection = QStringLiteral("[Default Applications]");

QString absoluteEnv(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
}

QString home()
{
    return QDir::homePath();
}

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(qint64(1024) * 1024));
}

void writeText(const QString &path, const QString &text)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw DesktopIntegrationError("Can't create the folder " + folder.toStdString());
    // QSaveFile writes to the target of a link: a link at the path is removed first, so the
    // file replaces it and what it pointed at stays as it was.
    if (QFileInfo(path).isSymLink() && !QFile::remove(path))
        throw DesktopIntegrationError("Can't replace the link " + path.toStdString());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw DesktopIntegrationError("Can't write " + path.toStdString());
}

/// The data folders where desktop entries are looked up, the user's own first.
QStringList dataDirs()
{
    QStringList dirs { DesktopIntegration::dataHome() };
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &dir : system.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            dirs << QDir::cleanPath(dir);
    }
    return dirs;
}

QStringList configDirs()
{
    QStringList dirs { DesktopIntegration::configHome() };
    QString system = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (system.isEmpty())
        system = QStringLiteral("/etc/xdg");
    for (const QString &dir : system.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            dirs << QDir::cleanPath(dir);
    }
    return dirs;
}

/// The mimeapps.list files in the order the desktop reads them.
QStringList mimeAppsFiles()
{
    QStringList files;
    for (const QString &dir : configDirs())
        files << dir + QStringLiteral("/mimeapps.list");
    for (const QString &dir : dataDirs())
        files << dir + QStringLiteral("/applications/mimeapps.list");
    return files;
}

/// The installed desktop entry of the program (the user's own first); empty when none.
QString installedEntry()
{
    for (const QString &dir : dataDirs()) {
        QString path = dir + QStringLiteral("/applications/") + DesktopIntegration::desktopFileId();
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

QStringList entrySchemes(const QString &path)
{
    QStringList schemes;
    for (const QString &line : readText(path).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QStringLiteral("MimeType=")))
            continue;
        for (const QString &type : line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (type.startsWith(QStringLiteral("x-scheme-handler/")))
                schemes << type.mid(17).trimmed();
        }
    }
    return schemes;
}

} // namespace

QString DesktopIntegration::desktopFileId()
{
    return QStringLiteral("quorvanta-telvano.desktop");
}

QStringList DesktopIntegration::ownSchemes()
{
    return { QStringLiteral("qvtel"), QStringLiteral("qvmsg"), QStringLiteral("qvspy"),
        QStringLiteral("qvdialog"), QStringLiteral("quorvanta-oauth") };
}

QStringList DesktopIntegration::listedSchemes()
{
    return QStringList { QStringLiteral("tel"), QStringLiteral("callto") } + ownSchemes();
}

QString DesktopIntegration::configHome()
{
    const QString value = absoluteEnv("XDG_CONFIG_HOME");
    return value.isEmpty() ? home() + QStringLiteral("/.config") : value;
}

QString DesktopIntegration::dataHome()
{
    const QString value = absoluteEnv("XDG_DATA_HOME");
    return value.isEmpty() ? home() + QStringLiteral("/.local/share") : value;
}

QString DesktopIntegration::autostartPath()
{
    return configHome() + QStringLiteral("/autostart/") + desktopFileId();
}

QString DesktopIntegration::mimeAppsPath()
{
    return configHome() + QStringLiteral("/mimeapps.list");
}

QString DesktopIntegration::userDesktopEntryPath()
{
    return dataHome() + QStringLiteral("/applications/") + desktopFileId();
}

bool DesktopIntegration::isAutostartEnabled()
{
    const QString text = readText(autostartPath());
    if (!text.contains(QStringLiteral("[Desktop Entry]")))
        return false;
    // An entry switched off by the desktop's own settings keeps its file.
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed == QStringLiteral("Hidden=true")
            || trimmed == QStringLiteral("X-GNOME-Autostart-enabled=false"))
            return false;
    }
    return true;
}

void DesktopIntegration::setAutostartEnabled(bool enabled, const QString &executable)
{
    const QString path = autostartPath();
    if (enabled) {
        writeText(path, desktopEntry(executable, true));
        return;
    }
    const QFileInfo info(path);
    // A link is removed itself; what it points at stays.
    if ((info.exists() || info.isSymLink()) && !QFile::remove(path))
        throw DesktopIntegrationError("Can't remove " + path.toStdString());
}

QStringList DesktopIntegration::unregisteredSchemes()
{
    const QString entry = installedEntry();
    const QStringList offered = entry.isEmpty() ? QStringList() : entrySchemes(entry);
    QStringList missing;
    for (const QString &scheme : ownSchemes()) {
        const QString type = QStringLiteral("x-scheme-handler/") + scheme;
        QString handler;
        for (const QString &file : mimeAppsFiles()) {
            handler = defaultIn(readText(file), type);
            if (!handler.isEmpty())
                break;
        }
        const bool ours
            = handler.isEmpty() ? offered.contains(scheme) : handler == desktopFileId() && !entry.isEmpty();
        if (!ours)
            missing << scheme;
    }
    return missing;
}

void DesktopIntegration::registerSchemes(const QString &executable)
{
    const QString entry = installedEntry();
    if (entry.isEmpty() || !entrySchemes(entry).contains(ownSchemes().first()))
        writeText(userDesktopEntryPath(), desktopEntry(executable, false));
    writeText(mimeAppsPath(), withDefaults(readText(mimeAppsPath()), ownSchemes(), desktopFileId()));
}

QString DesktopIntegration::execLine(const QString &executable, const QString &arguments)
{
    // Quoted argument rules of desktop entries: inside double quotes, a backslash escapes
    // '"', '`', '$' and '\'; a literal '%' is written '%%'. Control characters have no
    // escape, so a path holding them is refused.
    for (const QChar c : executable) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            throw DesktopIntegrationError("The program's path holds a control character");
    }
    QString quoted;
    for (const QChar c : executable) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    // The entry's value is itself unescaped once more: each backslash is doubled.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    QString line = QLatin1Char('"') + quoted + QLatin1Char('"');
    if (!arguments.isEmpty())
        line += QLatin1Char(' ') + arguments;
    return line;
}

QString DesktopIntegration::desktopEntry(const QString &executable, bool autostart)
{
    QStringList types;
    for (const QString &scheme : listedSchemes())
        types << QStringLiteral("x-scheme-handler/") + scheme;
    QStringList lines { QStringLiteral("[Desktop Entry]"), QStringLiteral("Type=Application"),
        QStringLiteral("Version=1.5"), QStringLiteral("Name=Quorvanta Telvano"),
        QStringLiteral("GenericName=Softphone"), QStringLiteral("Icon=quorvanta-telvano"),
        QStringLiteral("Terminal=false"), QStringLiteral("StartupWMClass=quorvanta-telvano"),
        QStringLiteral("Categories=Network;Telephony;") };
    if (autostart) {
        lines << QStringLiteral("Exec=") + execLine(executable, {});
        lines << QStringLiteral("X-GNOME-Autostart-enabled=true");
    } else {
        lines << QStringLiteral("Exec=") + execLine(executable, QStringLiteral("%u"));
        lines << QStringLiteral("MimeType=") + types.join(QLatin1Char(';')) + QLatin1Char(';');
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString DesktopIntegration::withDefaults(
    const QString &text, const QStringList &schemes, const QString &handler)
{
    QStringList lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    int section = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).trimmed() == defaultSection) {
            section = i;
            break;
        }
    }
    if (section < 0) {
        if (!lines.isEmpty())
            lines << QString();
        lines << defaultSection;
        section = int(lines.size()) - 1;
    }
    int end = section + 1;
    while (end < lines.size() && !lines.at(end).trimmed().startsWith(QLatin1Char('[')))
        ++end;
    for (const QString &scheme : schemes) {
        const QString key = QStringLiteral("x-scheme-handler/") + scheme;
        const QString line = key + QLatin1Char('=') + handler + QLatin1Char(';');
        bool replaced = false;
        for (int i = section + 1; i < end; ++i) {
            if (lines.at(i).section(QLatin1Char('='), 0, 0).trimmed() == key) {
                lines[i] = line;
                replaced = true;
            }
        }
        if (!replaced) {
            // After the section's last entry, before the blank lines that close it.
            int at = end;
            while (at > section + 1 && lines.at(at - 1).trimmed().isEmpty())
                --at;
            lines.insert(at, line);
            ++end;
        }
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString DesktopIntegration::defaultIn(const QString &text, const QString &mimeType)
{
    bool inSection = false;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inSection = line == defaultSection;
            continue;
        }
        if (!inSection || line.section(QLatin1Char('='), 0, 0).trimmed() != mimeType)
            continue;
        const QStringList handlers
            = line.section(QLatin1Char('='), 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        return handlers.isEmpty() ? QString() : handlers.first().trimmed();
    }
    return {};
}

} // namespace qv
