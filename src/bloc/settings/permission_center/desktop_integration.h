#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace qv {

/**
 * @brief The two places where a Linux desktop keeps what the application asks of it: the
 * XDG autostart entry (started at sign-in) and the default handler of the program's own URL
 * schemes (mimeapps.list, with the program's desktop entry naming them in MimeType).
 *
 * Folders come from XDG_CONFIG_HOME and XDG_DATA_HOME only when they are absolute paths (as
 * the base-directory rules say); otherwise from HOME. The file names are fixed. These files
 * belong to the user and to other programs as much as to us: only our own keys change and
 * every other byte stays (DesktopKeyFile); a file is written atomically through its links
 * to their target, which must be a plain file of this user (UserConfigFile). A file that
 * cannot be read whole is not written. Failures are thrown as DesktopIntegrationError with a
 * message for the agent.
 */
class DesktopIntegration
{
public:
    /// The desktop entry's file name ("quorvanta-telvano.desktop").
    static QString desktopFileId();
    /// The schemes whose default handler the program asks to be.
    static QStringList ownSchemes();
    /// Every scheme the desktop entry lists (the own ones and tel/callto, which are offered
    /// to the desktop but never taken over as its default).
    static QStringList listedSchemes();

    static QString configHome();
    static QString dataHome();
    static QString autostartPath();
    static QString mimeAppsPath();
    static QString userDesktopEntryPath();

    static bool isAutostartEnabled();
    /// Writes the autostart entry, or removes it (one reached through a link the user keeps
    /// is switched off with "Hidden=true" instead); `executable` is the program to start.
    static void setAutostartEnabled(bool enabled, const QString &executable);

    /// The own schemes that do not open this program now.
    static QStringList unregisteredSchemes();
    /// Makes the program the default of its own schemes; installs the user's desktop entry
    /// when no applications folder has one.
    static void registerSchemes(const QString &executable);

    /// The Exec value that starts `executable` with `arguments`, quoted as desktop entries want.
    static QString execLine(const QString &executable, const QString &arguments);
    /// A new desktop entry's text for `executable`.
    static QString desktopEntry(const QString &executable, bool autostart);
    /// The desktop entry `text` with our keys for `executable` (an entry that exists gets
    /// only those that start the program and name what it handles); its other bytes kept.
    static QByteArray withEntry(const QByteArray &text, const QString &executable, bool autostart);
    /// `text` (a mimeapps.list) with `handler` first among the defaults of each scheme
    /// (the handlers named before stay after it); every other byte kept.
    static QByteArray withDefaults(
        const QByteArray &text, const QStringList &schemes, const QString &handler);
    /// The first default handler that `text` (a mimeapps.list) names for `mimeType`.
    static QString defaultIn(const QByteArray &text, const QString &mimeType);
};

/// A desktop file that could not be written or removed.
class DesktopIntegrationError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace qv
