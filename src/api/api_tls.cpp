/*
 * Widens the process-wide default TLS configuration with extra certificate authorities read from a
 * PEM file, which the caller or an environment variable names.
 */
#include "api/api_tls.h"

#include "app/app_logs.h"

#include <QSslCertificate>
#include <QSslConfiguration>

namespace qv {

bool ApiTls::addTrustedAuthorities(const QString &pemFile)
{
    const auto certificates = QSslCertificate::fromPath(pemFile, QSsl::Pem);
    if (certificates.isEmpty()) {
        log.w("ApiTls", QStringLiteral("addTrustedAuthorities: no certificate in ") + pemFile);
        return false;
    }
    // This is a copy of the default, so the added authorities count only once it is set back
    // below.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(configuration);
    log.i(
        "ApiTls", QStringLiteral("addTrustedAuthorities: %1 from %2").arg(certificates.size()).arg(pemFile));
    return true;
}

void ApiTls::addTrustedAuthoritiesFromEnvironment()
{
    const QString file = qEnvironmentVariable("QV_EXTRA_CA_CERTS");
    if (!file.isEmpty())
        addTrustedAuthorities(file);
}

} // namespace qv
