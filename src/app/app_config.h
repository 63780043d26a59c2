#pragma once

#include "models/debug_level.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace qv {

/**
 * @brief The configuration values of one build stage.
 *
 * Every configuration value the program uses is read through the active stage
 * (`appConfig.stage()`), which answers it from the build-time values of `Env`.
 */
class AppStage
{
public:
    virtual ~AppStage() = default;

    /// The stage's name as log lines show it ("ProdStage").
    virtual QString name() const = 0;

    /// The level the debug flags start from.
    virtual DebugLevel initialDebugLevel() const = 0;

    /**
     * The web sign-in parameters: "clientId", "redirectUri", "scope", "responseType"
     * and "prompt".
     */
    virtual QMap<QString, QString> googleOauthWebAppCredentials() const = 0;

    virtual QString qevBackendApi() const = 0;
    virtual QString api() const = 0;
    virtual QString apiV3() const = 0;
    virtual QString reportsApi() const = 0;
    virtual QString analyticsApi() const = 0;
    virtual QString reports() const = 0;
    virtual QString platformIntegration() const = 0;
    virtual QString miniCRM() const = 0;
    virtual QString vesk() const = 0;
    virtual QString veskStorage() const = 0;
    virtual QString media() const = 0;
    virtual QString wss() const = 0;
    virtual QString wssMessageChat() const = 0;
    virtual QString wssMessageNotify() const = 0;
    virtual QString powerDialer() const = 0;
    virtual QString sipRealm() const = 0;
    virtual QString appQuorvanta() const = 0;
    virtual QString sentryWindows() const = 0;
    virtual QString downloadNewVersionUrl() const = 0;
    virtual QString support() const = 0;
    virtual QString forgotPassword() const = 0;
    virtual QString termsOfUse() const = 0;
    virtual QString privacyPolicy() const = 0;
    virtual QString email() const = 0;
    virtual QString messengerIntegration() const = 0;
    virtual QString viberIntegration() const = 0;
    virtual QString telegramIntegration() const = 0;

    /// The STUN servers of calls, "host:port", in order of preference (may be empty).
    virtual QStringList stunServers() const = 0;

    /**
     * Reads a configured STUN server list: "host:port" entries separated by commas or
     * white space, a leading "stun:" allowed. Entries without a host or a port from 1 to
     * 65535 are left out with a warning; a repeated entry stands once.
     */
    static QStringList parseStunServers(const QString &text);
};

/// The production stage, the only one: its values are those of `Env`.
class ProdStage : public AppStage
{
public:
    QString name() const override;
    DebugLevel initialDebugLevel() const override;
    QMap<QString, QString> googleOauthWebAppCredentials() const override;

    QString qevBackendApi() const override;
    QString api() const override;
    QString apiV3() const override;
    QString reportsApi() const override;
    QString analyticsApi() const override;
    QString reports() const override;
    QString platformIntegration() const override;
    QString miniCRM() const override;
    QString vesk() const override;
    QString veskStorage() const override;
    QString media() const override;
    QString wss() const override;
    QString wssMessageChat() const override;
    QString wssMessageNotify() const override;
    QString powerDialer() const override;
    QString sipRealm() const override;
    QString appQuorvanta() const override;
    QString sentryWindows() const override;
    QString downloadNewVersionUrl() const override;
    QString support() const override;
    QString forgotPassword() const override;
    QString termsOfUse() const override;
    QString privacyPolicy() const override;
    QString email() const override;
    QString messengerIntegration() const override;
    QString viberIntegration() const override;
    QString telegramIntegration() const override;
    QStringList stunServers() const override;
};

/// Reading the stage before it is set.
class StageNotSetError : public std::logic_error
{
public:
    StageNotSetError();
};

/**
 * @brief Holder of the active build stage (the global `appConfig`).
 *
 * The process entry sets the stage first of all; reading it before that fails.
 */
class AppConfig
{
public:
    static AppConfig &instance();

    /// Sets (or replaces) the active stage.
    void ensureInitialized(std::shared_ptr<const AppStage> stage);

    bool hasStage() const { return m_stage != nullptr; }
    /// The active stage; throws StageNotSetError before ensureInitialized.
    const AppStage &stage() const;

private:
    AppConfig() = default;
    std::shared_ptr<const AppStage> m_stage;
};

/// The program's build stage holder.
inline AppConfig &appConfig = AppConfig::instance();

} // namespace qv
