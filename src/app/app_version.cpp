/*
 * Collects the build's identity once and turns it into texts for different readers.
 * initialization() takes the name and version from the Qt application and the branch and commit
 * from two build files, and stores them in m_appInfo. The other methods only read that value, so
 * before initialization fullName(), displayName() and sipFullName() are empty and the two user
 * agents are just "JsSIP ".
 */
#include "app/app_version.h"

#include "app/app_logs.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>

#include <stdexcept>

namespace qv {

namespace {

QString readBuildFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the build file " + path.toStdString());
    // Trimming drops the line end that closes a text file; left in, it would end up in the middle
    // of the joined names and the user agents.
    return QString::fromUtf8(file.readAll()).trimmed();
}

} // namespace

AppVersion &AppVersion::instance()
{
    // Allocated once and never deleted, so the global reference stays valid while other static
    // objects are destroyed at exit.
    static auto *version = new AppVersion;
    return *version;
}

AppVersion::AppVersion() = default;

QCoro::Task<bool> AppVersion::initialization()
{
    log.d(this, QStringLiteral("initialization"));
    QString name = QCoreApplication::applicationName();
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral(QV_APP_VERSION);
    // A missing build file throws here, and m_appInfo then stays unset. A prefix given through
    // setBuildFilesPrefix() has to be in place before this point.
    const QString branch = readBuildFile(m_prefix + QStringLiteral("git.branch"));
    const QString commit = readBuildFile(m_prefix + QStringLiteral("git.commit"));
    // The first successful run decides: a later one reads the files again but keeps the stored
    // values.
    if (!m_appInfo)
        m_appInfo = AppInfo { name, version, branch, commit, platformName() };
    co_return true;
}

QString AppVersion::fullName() const
{
    if (!m_appInfo)
        return {};
    return QStringList { m_appInfo->platform, m_appInfo->name, m_appInfo->version, m_appInfo->branch,
        m_appInfo->commit }
        .join(u' ');
}

QString AppVersion::displayName() const
{
    if (!m_appInfo)
        return {};
    return QStringList { systemName(), m_appInfo->name, m_appInfo->version, m_appInfo->branch,
        m_appInfo->commit }
        .join(u' ');
}

QString AppVersion::systemName()
{
    const QString kernel = QSysInfo::kernelType();
    if (kernel == QLatin1String("winnt"))
        return QStringLiteral("Windows");
    if (kernel == QLatin1String("darwin"))
        return QStringLiteral("macOS");
    if (kernel == QLatin1String("linux"))
        return QStringLiteral("Linux");
    // Another system by the name its kernel gives ("freebsd" as "Freebsd").
    return kernel.left(1).toUpper() + kernel.mid(1);
}

QString AppVersion::sipFullName() const
{
    if (!m_appInfo)
        return {};
    // Shortened for the SIP server: platform "windows" becomes "W", and commit "0123456789ab"
    // becomes "0123456".
    return QStringList { m_appInfo->platform.left(1).toUpper(), m_appInfo->name, m_appInfo->version,
        m_appInfo->branch, m_appInfo->commit.left(7) }
        .join(u' ');
}

QString AppVersion::sipUserAgent() const
{
    return QStringLiteral("JsSIP ") + sipFullName();
}

QString AppVersion::httpUserAgent() const
{
    return QStringLiteral("JsSIP ") + fullName();
}

Json AppVersion::asJson() const
{
    return m_appInfo ? m_appInfo->toJson() : Json();
}

} // namespace qv
