#pragma once

#include "app/app.h"
#include "models/app_info.h"

#include <optional>

namespace qv {

/**
 * @brief The running build: name, version, branch, commit and platform (global
 * `appVersion`), and the texts that identify it to the user, the backend and the SIP server.
 */
class AppVersion : public App
{
    Q_OBJECT

public:
    static AppVersion &instance();

    /**
     * The platform name by which the service knows this desktop program, "windows" on every
     * system it runs on: the only place it is written. The sign-in calls, the cloud settings,
     * the version check (through appInfo), the HTTP user agent and the SIP user agent all
     * carry it; the service refuses a sign-in and a settings save under another name.
     */
    static QString platformName() { return QStringLiteral("windows"); }

    const std::optional<AppInfo> &appInfo() const { return m_appInfo; }

    /// Platform, name, version, branch and commit, joined by blanks.
    QString fullName() const;
    /// What the agent reads (the settings footer, About): fullName() with the system the
    /// program runs on in place of the service's platform name ("Linux Quorvanta Telvano ...").
    QString displayName() const;
    /// The system the program runs on, as an agent names it: "Linux", "Windows", "macOS".
    static QString systemName();
    /// The platform's first letter in upper case, name, version, branch, 7 commit characters.
    QString sipFullName() const;
    /// "JsSIP " + sipFullName().
    QString sipUserAgent() const;
    /// The HTTP user agent: "JsSIP " + fullName().
    QString httpUserAgent() const;
    Json asJson() const;

    /// Where the build files are read from (tests give their own).
    void setBuildFilesPrefix(const QString &prefix) { m_prefix = prefix; }

protected:
    QCoro::Task<bool> initialization() override;

private:
    AppVersion();

    std::optional<AppInfo> m_appInfo;
    QString m_prefix = QStringLiteral(":/build/");
};

/// The program's build information.
inline AppVersion &appVersion = AppVersion::instance();

} // namespace qv
