#pragma once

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
 * the base-directory rules say); otherwise from HOME. The file names are fixed. Files are
 * written through a temporary file renamed into place, so a link planted at the target is
 * replaced, never written through. Failures are thrown as DesktopIntegrationError with a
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
    /// Writes or removes the autostart entry; `executable` is the program to start.
    static void setAutostartEnabled(bool enabled, const QString &executable);

    /// The own schemes that do not open this program now.
    static QStringList unregisteredSchemes();
    /// Makes the program the default of its own schemes; installs the user's desktop entry
    /// when no applications folder has one.
    static void registerSchemes(const QString &executable);

    /// The Exec value that starts `executable` with `arguments`, quoted as desktop entries want.
    static QString execLine(const QString &executable, const QString &arguments);
    /// A desktop entry's text for `executable`.
    static QString desktopEntry(const QString &executable, bool autostart);
    /// `text` (a mimeapps.list) with `handler` as the default of each scheme; other lines kept.
    static QString withDefaults(const QString &text, const QStringList &schemes, const QString &handler);
    /// The first default handler that `text` (a mimeapps.list) names for `mimeType`.
    static QString defaultIn(const QString &text, const QString &mimeType);
};

/// A desktop file that could not be written or removed.
class DesktopIntegrationError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace qv
