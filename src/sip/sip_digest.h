#pragma once

#include <QByteArray>

#include <optional>

namespace qv {

/// A WWW-Authenticate / Proxy-Authenticate challenge of the Digest scheme (RFC 2617).
struct SipDigestChallenge
{
    QByteArray realm;
    QByteArray nonce;
    QByteArray opaque;
    QByteArray algorithm; ///< "MD5" when absent
    bool qopAuth = false; ///< the server offers qop=auth
    bool stale = false;
};

/// Reads a challenge; absent for another scheme, a missing nonce or realm, or an
/// algorithm other than MD5.
std::optional<SipDigestChallenge> parseSipDigestChallenge(const QByteArray &value);

/// The answer to a challenge: the value of the Authorization / Proxy-Authorization header.
/// `nonceCount` counts the uses of this nonce (1 for the first).
QByteArray sipDigestAuthorization(const SipDigestChallenge &challenge, const QByteArray &user,
    const QByteArray &password, const QByteArray &method, const QByteArray &uri, quint32 nonceCount,
    const QByteArray &cnonce);

/// The response value alone (for tests: RFC 2617 example values).
QByteArray sipDigestResponse(const SipDigestChallenge &challenge, const QByteArray &user,
    const QByteArray &password, const QByteArray &method, const QByteArray &uri, quint32 nonceCount,
    const QByteArray &cnonce);

} // namespace qv
