/*
 * Supplies the addresses and settings of the current build stage. ProdStage takes most of its
 * values from Env through one-line getters, and its STUN server text goes through a parser that
 * drops unusable entries. AppConfig holds the one stage in use, which ensureInitialized() must set
 * before stage() is read.
 */
#include "app/app_config.h"

#include "app/app_logs.h"
#include "env/env.h"

#include <QRegularExpression>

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

// Each use defines a ProdStage getter that forwards to the Env function of the same name, so the
// name must exist in both.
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

QStringList ProdStage::stunServers() const
{
    // Parsed anew at each call, so a bad entry is logged each time.
    return parseStunServers(Env::stunServers());
}

// Keeps first-seen order and drops repeats. For example, "stun:host:3478, host:3478 host:70000"
// gives the single entry host:3478: the second repeats the first once its prefix is cut, and the
// third has a port above 65535.
QStringList AppStage::parseStunServers(const QString &text)
{
    // host (a name, an IPv4 address or a bracketed IPv6 address) and a port
    static const QRegularExpression entryPattern(
        QStringLiteral("^(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9._-]+):([0-9]{1,5})$"));
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    QStringList servers;
    for (QString entry : text.split(separators, Qt::SkipEmptyParts)) {
        if (entry.startsWith(QLatin1String("stun:"), Qt::CaseInsensitive))
            entry = entry.mid(5);
        const QRegularExpressionMatch match = entryPattern.match(entry);
        // An entry of the wrong shape gets port 0, so the one range test below refuses it too. The
        // pattern allows five digits at most, which keeps toInt() within range.
        const int port = match.hasMatch() ? match.captured(2).toInt() : 0;
        if (port < 1 || port > 65535) {
            log.w("AppConfig", QStringLiteral("stunServers: not a host and port, left out: ") + entry);
            continue;
        }
        if (!servers.contains(entry))
            servers << entry;
    }
    return servers;
}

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
    // Logged before the move, which leaves the pointer empty. A null stage is accepted here, and
    // stage() then throws.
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
