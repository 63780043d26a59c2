#pragma once

#include "models/json.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace qv::bench {

/**
 * @brief The local service for the benchmarks that talk to the service: started once with a
 * certificate made for it, trusted and set as the service's origin, stopped at exit.
 */
class BenchLocalService
{
public:
    /// The running service, or null when it cannot be started (the benchmarks then skip).
    static BenchLocalService *instance();

    ~BenchLocalService();

    const QString &origin() const { return m_origin; }
    QString certificate() const { return m_dir.filePath(QStringLiteral("cert.pem")); }
    /// A path in the service's own temporary folder.
    QString folder(const QString &name) const { return m_dir.filePath(name); }
    /// Posts `body` to one of the service's control addresses ("/control/fault" ...); true
    /// when it answered without an error within 30 s.
    bool control(const QString &path, const Json &body) const;

private:
    bool start();

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_origin;
};

} // namespace qv::bench
