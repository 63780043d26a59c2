/*
 * Collects the web sign-in parameters and builds the provider's address from them. fromCredentials
 * fills the fields, and urlToGoogleSingIn form-encodes them into a query; a parameter left empty
 * still appears there, with an empty value.
 */
#include "models/google_sign_in_args.h"

namespace qv {

namespace {

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a blank becomes
// "+", every other byte of the UTF-8 form is percent-encoded.
QByteArray formEncode(const QString &text)
{
    QByteArray out;
    const QByteArray bytes = text.toUtf8();
    // A byte takes at most three characters, so this is enough for the whole loop.
    out.reserve(bytes.size() * 3);
    static const char hex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could give a negative
        // index into hex.
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '*' || u == '-'
            || u == '.' || u == '_') {
            out.append(c);
        } else if (u == ' ') {
            out.append('+');
        } else {
            // High half first, then low: "/" is 0x2F and becomes "%2F"; "é" is two bytes and
            // becomes "%C3%A9".
            out.append('%');
            out.append(hex[u >> 4]);
            out.append(hex[u & 0x0F]);
        }
    }
    return out;
}

} // namespace

GoogleSignInArgs GoogleSignInArgs::fromCredentials(
    const QMap<QString, QString> &credentials, const QString &nonce)
{
    GoogleSignInArgs args;
    args.clientId = credentials.value(QStringLiteral("clientId"));
    args.scope = credentials.value(QStringLiteral("scope"));
    args.responseType = credentials.value(QStringLiteral("responseType"));
    args.prompt = credentials.value(QStringLiteral("prompt"));
    args.redirectUri = credentials.value(QStringLiteral("redirectUri"));
    // The default applies only when the key is missing; an address given as empty stays empty. The
    // other keys give "" when missing.
    args.authorizeUri = credentials.value(QStringLiteral("authorizeUri"), defaultAuthorizeUri());
    args.nonce = nonce;
    return args;
}

QUrl GoogleSignInArgs::urlToGoogleSingIn() const
{
    // The array order is the query order. A null pointer marks the parameter that takes the fixed
    // state text.
    const std::pair<const char *, const QString *> params[] = {
        { "scope", &scope },
        { "response_type", &responseType },
        { "redirect_uri", &redirectUri },
        { "client_id", &clientId },
        { "state", nullptr },
        { "nonce", &nonce },
        { "prompt", &prompt },
    };
    static const QString state = QStringLiteral("qev-app");
    QByteArray query;
    for (const auto &[key, value] : params) {
        // A scope of "openid email" starts the query as "scope=openid+email", and each later pair
        // is preceded by "&".
        if (!query.isEmpty())
            query.append('&');
        query.append(formEncode(QString::fromLatin1(key)));
        query.append('=');
        query.append(formEncode(value ? *value : state));
    }
    QUrl url(authorizeUri, QUrl::StrictMode);
    // The query is already encoded and pure ASCII, so Latin-1 loses nothing. setQuery replaces any
    // query that authorizeUri carries.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

} // namespace qv
