#pragma once

#include <QMap>
#include <QString>
#include <QUrl>

namespace qv {

/// The parameters of the web sign-in through Google and the address built from them.
struct GoogleSignInArgs
{
    QString clientId;
    QString scope;
    QString responseType;
    QString prompt;
    QString nonce;
    QString redirectUri;
    /// The provider's sign-in page, without a query.
    QString authorizeUri = defaultAuthorizeUri();

    bool operator==(const GoogleSignInArgs &) const = default;

    static QString defaultAuthorizeUri()
    {
        return QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth");
    }

    /// The first five from the stage's web sign-in credentials (keys "clientId", "scope",
    /// "responseType", "prompt", "redirectUri"), the sign-in page ("authorizeUri", Google's
    /// when not given) and the given nonce.
    static GoogleSignInArgs fromCredentials(const QMap<QString, QString> &credentials, const QString &nonce);

    /**
     * The address of the provider's sign-in page (`authorizeUri`: Google's OAuth 2.0
     * authorisation address unless configured otherwise) with the query "scope", "response_type",
     * "redirect_uri", "client_id", "state" (always "qev-app"), "nonce", "prompt", encoded as HTML form data.
     */
    QUrl urlToGoogleSingIn() const;
};

} // namespace qv
