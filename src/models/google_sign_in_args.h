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

    bool operator==(const GoogleSignInArgs &) const = default;

    /// The first five from the stage's web sign-in credentials (keys "clientId", "scope",
    /// "responseType", "prompt", "redirectUri"), and the given nonce.
    static GoogleSignInArgs fromCredentials(const QMap<QString, QString> &credentials, const QString &nonce);

    /**
     * The address of the provider's sign-in page: https, Google's OAuth 2.0 authorisation
     * host, "/o/oauth2/v2/auth" and the query "scope", "response_type", "redirect_uri",
     * "client_id", "state" (always "qev-app"), "nonce", "prompt", encoded as HTML form data.
     */
    QUrl urlToGoogleSingIn() const;
};

} // namespace qv
