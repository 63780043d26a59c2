#include "bloc/settings/permission_center/desktop_integration.h"

#include "app/app_logs.h"
#include "app/desktop_files/desktop_key_file.h"
#include "app/desktop_files/user_config_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace qv {

namespace {

const QByteArray defaultsGroup = QByteArrayLiteral("Default Applications");
const QByteArray entryGroup = QByteArrayLiteral("Desktop Entry");

QString absoluteEnv(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
}

QString home()
{
    return QDir::homePath();
}

// A file only read to learn what the desktop does: one that cannot be read counts as empty.
QByteArray readForCheck(const QString &path)
{
    try {
        return UserConfigFile::read(path);
    } catch (const UserConfigFileError &error) {
        log.w("DesktopIntegration", QString::fromStdString(error.what()));
        return {};
    }
}

// A file about to be changed: one that cannot be read whole is left alone.
QByteArray readForChange(const QString &path)
{
    try {
        return UserConfigFile::read(path);
    } catch (const UserConfigFileError &error) {
        throw DesktopIntegrationError(error.what());
    }
}

void writeThrough(const QString &path, const QByteArray &bytes)
{
    try {
        UserConfigFile::write(path, bytes);
    } catch (const UserConfigFileError &error) {
        throw DesktopIntegrationError(error.what());
    }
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
    const auto types = DesktopKeyFile(readForCheck(path)).value(entryGroup, QByteArrayLiteral("MimeType"));
    for (const QByteArray &type : types.value_or(QByteArray()).split(';')) {
        if (type.trimmed().startsWith("x-scheme-handler/"))
            schemes << QString::fromUtf8(type.trimmed().mid(17));
    }
    return schemes;
}

/// Our keys of a desktop entry for `executable`, in the order a new entry lists them.
QList<std::pair<QByteArray, QString>> entryValues(const QString &executable, bool autostart)
{
    QStringList types;
    for (const QString &scheme : DesktopIntegration::listedSchemes())
        types << QStringLiteral("x-scheme-handler/") + scheme;
    QList<std::pair<QByteArray, QString>> values { { "Type", QStringLiteral("Application") },
        { "Version", QStringLiteral("1.5") }, { "Name", QStringLiteral("Quorvanta Telvano") },
        { "GenericName", QStringLiteral("Softphone") }, { "Icon", QStringLiteral("quorvanta-telvano") },
        { "Terminal", QStringLiteral("false") }, { "StartupWMClass", QStringLiteral("quorvanta-telvano") },
        { "Categories", QStringLiteral("Network;Telephony;") } };
    if (autostart) {
        values.append({ "Exec", DesktopIntegration::execLine(executable, {}) });
        values.append({ "X-GNOME-Autostart-enabled", QStringLiteral("true") });
    } else {
        values.append({ "Exec", DesktopIntegration::execLine(executable, QStringLiteral("%u")) });
        values.append({ "MimeType", types.join(QLatin1Char(';')) + QLatin1Char(';') });
    }
    return values;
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
    const DesktopKeyFile entry(readForCheck(autostartPath()));
    if (!entry.value(entryGroup, QByteArrayLiteral("Type"))
        && !entry.value(entryGroup, QByteArrayLiteral("Exec")))
        return false;
    // An entry switched off by the desktop's own settings keeps its file.
    return entry.value(entryGroup, QByteArrayLiteral("Hidden")) != QByteArrayLiteral("true")
        && entry.value(entryGroup, QByteArrayLiteral("X-GNOME-Autostart-enabled"))
        != QByteArrayLiteral("false");
}

void DesktopIntegration::setAutostartEnabled(bool enabled, const QString &executable)
{
    const QString path = autostartPath();
    if (enabled) {
        writeThrough(path, withEntry(readForChange(path), executable, true));
        return;
    }
    if (UserConfigFile::isLink(path)) {
        // A link kept by the user (a dotfiles folder) stays: the entry it names is switched
        // off the way the desktop's own settings do it.
        DesktopKeyFile entry(readForChange(path));
        if (!entry.value(entryGroup, QByteArrayLiteral("Type"))
            && !entry.value(entryGroup, QByteArrayLiteral("Exec")))
            return;
        entry.setValue(entryGroup, QByteArrayLiteral("Hidden"), QByteArrayLiteral("true"));
        entry.setValue(
            entryGroup, QByteArrayLiteral("X-GNOME-Autostart-enabled"), QByteArrayLiteral("false"));
        writeThrough(path, entry.text());
        return;
    }
    if (QFileInfo::exists(path) && !QFile::remove(path))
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
            handler = defaultIn(readForCheck(file), type);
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
    if (entry.isEmpty() || !entrySchemes(entry).contains(ownSchemes().first())) {
        const QString path = userDesktopEntryPath();
        writeThrough(path, withEntry(readForChange(path), executable, false));
    }
    const QString list = mimeAppsPath();
    writeThrough(list, withDefaults(readForChange(list), ownSchemes(), desktopFileId()));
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
    return QString::fromUtf8(withEntry({}, executable, autostart));
}

QByteArray DesktopIntegration::withEntry(const QByteArray &text, const QString &executable, bool autostart)
{
    DesktopKeyFile entry(text);
    // What the user already has (a name, an icon...) stays: only what starts the program and
    // what it handles change, and the keys the entry lacks are added.
    static const QList<QByteArray> working { "Type", "Exec", "MimeType", "X-GNOME-Autostart-enabled" };
    for (const auto &[key, value] : entryValues(executable, autostart)) {
        if (working.contains(key) || !entry.value(entryGroup, key))
            entry.setValue(entryGroup, key, value.toUtf8());
    }
    // An entry switched off before is switched on again.
    if (autostart && entry.value(entryGroup, QByteArrayLiteral("Hidden")))
        entry.setValue(entryGroup, QByteArrayLiteral("Hidden"), QByteArrayLiteral("false"));
    return entry.text();
}

QByteArray DesktopIntegration::withDefaults(
    const QByteArray &text, const QStringList &schemes, const QString &handler)
{
    DesktopKeyFile list(text);
    const QByteArray ours = handler.toUtf8();
    for (const QString &scheme : schemes) {
        const QByteArray key = "x-scheme-handler/" + scheme.toUtf8();
        // Ours first; the handlers the user had stay behind it, in their order.
        QByteArrayList handlers { ours };
        for (const QByteArray &other : list.value(defaultsGroup, key).value_or(QByteArray()).split(';')) {
            const QByteArray trimmed = other.trimmed();
            if (!trimmed.isEmpty() && !handlers.contains(trimmed))
                handlers << trimmed;
        }
        list.setValue(defaultsGroup, key, handlers.join(';') + ';');
    }
    return list.text();
}

QString DesktopIntegration::defaultIn(const QByteArray &text, const QString &mimeType)
{
    const auto handlers = DesktopKeyFile(text).value(defaultsGroup, mimeType.toUtf8());
    for (const QByteArray &handler : handlers.value_or(QByteArray()).split(';')) {
        if (!handler.trimmed().isEmpty())
            return QString::fromUtf8(handler.trimmed());
    }
    return {};
}

} // namespace qv
