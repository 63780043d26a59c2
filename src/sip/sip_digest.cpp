/*
 * Reads a Digest challenge and builds the authorization value that answers it. The parser lets
 * only MD5 challenges through, and sipDigestAuthorization() puts the parsed fields next to the
 * hash from sipDigestResponse(). Nothing is kept between calls, so the caller supplies the nonce
 * count and cnonce each time.
 */
#include "sip/sip_digest.h"

#include "sip/sip_grammar.h"

#include <QCryptographicHash>

namespace qv {

namespace {

QByteArray md5Hex(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// The nc field is eight hex digits, zero-padded: 1 becomes "00000001" and 26 becomes "0000001a".
QByteArray nonceCountText(quint32 count)
{
    return QByteArray::number(count, 16).rightJustified(8, '0');
}

} // namespace

std::optional<SipDigestChallenge> parseSipDigestChallenge(const QByteArray &value)
{
    const QByteArray text = value.trimmed();
    // Seven characters are the scheme name plus the blank that must follow it, so "DigestX" is
    // refused.
    if (text.size() < 7 || text.left(6).toLower() != "digest" || (text[6] != ' ' && text[6] != '\t'))
        return std::nullopt;
    SipDigestChallenge challenge;
    bool hasRealm = false;
    for (const QByteArray &entry : splitSipList(text.mid(7))) {
        const int equals = entry.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray name = entry.left(equals).trimmed().toLower();
        QByteArray raw = entry.mid(equals + 1).trimmed();
        QByteArray content = raw;
        // A quoted value that cannot be read rejects the whole challenge; an unquoted one is taken
        // as it stands.
        if (raw.startsWith('"')) {
            int pos = 0;
            auto quoted = readQuotedString(raw, pos);
            if (!quoted)
                return std::nullopt;
            content = *quoted;
        }
        if (name == "realm") {
            challenge.realm = content;
            hasRealm = true;
        } else if (name == "nonce") {
            challenge.nonce = content;
        } else if (name == "opaque") {
            challenge.opaque = content;
        } else if (name == "algorithm") {
            challenge.algorithm = content;
        } else if (name == "stale") {
            challenge.stale = content.toLower() == "true";
        } else if (name == "qop") {
            // The server may offer a list such as "auth,auth-int". Only "auth" is taken up;
            // "auth-int" alone leaves qopAuth false.
            for (const QByteArray &option : content.split(',')) {
                if (option.trimmed().toLower() == "auth")
                    challenge.qopAuth = true;
            }
        }
    }
    // The realm may be empty but has to be present, while the nonce must have content.
    if (!hasRealm || challenge.nonce.isEmpty())
        return std::nullopt;
    // A challenge without an algorithm counts as MD5.
    if (!challenge.algorithm.isEmpty() && challenge.algorithm.toUpper() != "MD5")
        return std::nullopt;
    return challenge;
}

QByteArray sipDigestResponse(const SipDigestChallenge &challenge, const QByteArray &user,
    const QByteArray &password, const QByteArray &method, const QByteArray &uri, quint32 nonceCount,
    const QByteArray &cnonce)
{
    const QByteArray ha1 = md5Hex(user + ':' + challenge.realm + ':' + password);
    const QByteArray ha2 = md5Hex(method + ':' + uri);
    // With qop the hash also covers nonce count and cnonce; without it the older form of HA1,
    // nonce and HA2 applies.
    if (challenge.qopAuth)
        return md5Hex(
            ha1 + ':' + challenge.nonce + ':' + nonceCountText(nonceCount) + ':' + cnonce + ":auth:" + ha2);
    return md5Hex(ha1 + ':' + challenge.nonce + ':' + ha2);
}

QByteArray sipDigestAuthorization(const SipDigestChallenge &challenge, const QByteArray &user,
    const QByteArray &password, const QByteArray &method, const QByteArray &uri, quint32 nonceCount,
    const QByteArray &cnonce)
{
    QByteArray out = "Digest algorithm=MD5, username=" + quoteSipString(user)
        + ", realm=" + quoteSipString(challenge.realm) + ", nonce=" + quoteSipString(challenge.nonce)
        + ", uri=" + quoteSipString(uri) + ", response="
        + quoteSipString(sipDigestResponse(challenge, user, password, method, uri, nonceCount, cnonce));
    if (!challenge.opaque.isEmpty())
        out += ", opaque=" + quoteSipString(challenge.opaque);
    // The server recomputes the hash from these fields, so they must carry the same values that
    // went into the response.
    if (challenge.qopAuth)
        out += ", qop=auth, cnonce=" + quoteSipString(cnonce) + ", nc=" + nonceCountText(nonceCount);
    return out;
}

} // namespace qv
