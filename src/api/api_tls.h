#pragma once

#include <QString>

namespace qv {

/**
 * @brief Trust settings of every TLS connection of the program.
 *
 * Certificates are always verified. The only change allowed is to trust one more
 * certificate authority (a debug proxy's, or the local service's in development):
 * it is added to the process-wide default configuration, which the HTTP clients and the
 * WebSocket channels use.
 */
class ApiTls
{
public:
    /// Adds the PEM certificates of a file as trusted authorities; false when none was read.
    static bool addTrustedAuthorities(const QString &pemFile);

    /// Reads the file named by the environment variable QV_EXTRA_CA_CERTS, when set.
    static void addTrustedAuthoritiesFromEnvironment();
};

} // namespace qv
