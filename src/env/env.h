#pragma once

#include <QString>

namespace qv {

/**
 * @brief Configuration values fixed at build time.
 *
 * The build reads them from the configuration file chosen by the CMake option
 * QV_ENV_FILE (a missing key fails the build). They are kept scrambled in the binary
 * and each one is assembled on its first read and kept for the rest of the process.
 */
class Env
{
public:
    static const QString &qevBackendApi();
    static const QString &api();
    static const QString &apiV3();
    static const QString &reportsApi();
    static const QString &analyticsApi();
    static const QString &reports();
    static const QString &platformIntegration();
    static const QString &miniCRM();
    static const QString &vesk();
    static const QString &veskStorage();
    static const QString &media();
    static const QString &wss();
    static const QString &wssMessageChat();
    static const QString &wssMessageNotify();
    static const QString &powerDialer();
    static const QString &sipRealm();
    static const QString &appQuorvanta();
    static const QString &sentryWindows();
    static const QString &downloadNewVersionUrl();
    static const QString &support();
    static const QString &forgotPassword();
    static const QString &termsOfUse();
    static const QString &privacyPolicy();
    static const QString &email();
    static const QString &messengerIntegration();
    static const QString &viberIntegration();
    static const QString &telegramIntegration();

    /// The web application's client identifier of the Google sign-in (a stage value).
    static const QString &googleClientId();
    /// The address of the Google sign-in page (a stage value; the local service has its own).
    static const QString &googleOauthAuthorize();
    /// The STUN servers of calls as configured: "host:port" entries separated by commas.
    static const QString &stunServers();

    /// Any value by its key; an empty text for an unknown key.
    static QString value(const char *key);
};

} // namespace qv
