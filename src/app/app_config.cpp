#include "app/app_config.h"

#include "app/app_logs.h"
#include "env/env.h"

namespace qv {

QString ProdStage::name() const
{
    return QStringLiteral("ProdStage");
}

DebugLevel ProdStage::initialDebugLevel() const
{
    return DebugLevel::none;
}

QMap<QString, QString> ProdStage::googleOauthWebAppCredentials() const
{
    return {
        { QStringLiteral("clientId"), Env::googleClientId() },
        { QStringLiteral("redirectUri"), Env::appQuorvanta() },
        { QStringLiteral("authorizeUri"), Env::googleOauthAuthorize() },
        { QStringLiteral("scope"),
            QStringLiteral("https://www.googleapis.com/auth/userinfo.email "
                           "https://www.googleapis.com/auth/userinfo.profile") },
        { QStringLiteral("responseType"), QStringLiteral("code") },
        { QStringLiteral("prompt"), QStringLiteral("select_account consent") },
    };
}

#define QV_STAGE_VALUE(name)                                                                                 \
    QString ProdStage::name() const                                                                          \
    {                                                                                                        \
        return Env::name();                                                                                  \
    }

QV_STAGE_VALUE(qevBackendApi)
QV_STAGE_VALUE(api)
QV_STAGE_VALUE(apiV3)
QV_STAGE_VALUE(reportsApi)
QV_STAGE_VALUE(analyticsApi)
QV_STAGE_VALUE(reports)
QV_STAGE_VALUE(platformIntegration)
QV_STAGE_VALUE(miniCRM)
QV_STAGE_VALUE(vesk)
QV_STAGE_VALUE(veskStorage)
QV_STAGE_VALUE(media)
QV_STAGE_VALUE(wss)
QV_STAGE_VALUE(wssMessageChat)
QV_STAGE_VALUE(wssMessageNotify)
QV_STAGE_VALUE(powerDialer)
QV_STAGE_VALUE(sipRealm)
QV_STAGE_VALUE(appQuorvanta)
QV_STAGE_VALUE(sentryWindows)
QV_STAGE_VALUE(downloadNewVersionUrl)
QV_STAGE_VALUE(support)
QV_STAGE_VALUE(forgotPassword)
QV_STAGE_VALUE(termsOfUse)
QV_STAGE_VALUE(privacyPolicy)
QV_STAGE_VALUE(email)
QV_STAGE_VALUE(messengerIntegration)
QV_STAGE_VALUE(viberIntegration)
QV_STAGE_VALUE(telegramIntegration)

#undef QV_STAGE_VALUE

StageNotSetError::StageNotSetError()
    : std::logic_error("AppConfig: the build stage is read before it is set")
{ }

AppConfig &AppConfig::instance()
{
    static AppConfig config;
    return config;
}

void AppConfig::ensureInitialized(std::shared_ptr<const AppStage> stage)
{
    log.d("AppConfig", QStringLiteral("ensureInitialized: stage:") + (stage ? stage->name() : QString()));
    m_stage = std::move(stage);
}

const AppStage &AppConfig::stage() const
{
    if (!m_stage)
        throw StageNotSetError();
    return *m_stage;
}

} // namespace qv
