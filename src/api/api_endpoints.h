#pragma once

#include <QString>
#include <QUrl>

namespace qv {

/**
 * @brief The service addresses the backend clients talk to.
 *
 * The program uses the configuration values of the active build stage (`appConfig`);
 * reading them before the stage is set fails. Tests that run their own local
 * service on a free port move every address to that origin with setOriginOverride().
 */
struct ApiEndpoints
{
    QString qevBackendApi;
    QString wssMessageChat;
    QString wssMessageNotify;
    QString sentry;

    /// The addresses of the active build stage; throws StageNotSetError before it is set.
    static ApiEndpoints fromStage();
    /// The same addresses with scheme-preserving host and port taken from `origin`.
    ApiEndpoints withOrigin(const QUrl &origin) const;
    /// The addresses in use: fromStage(), moved to the origin override when one is set.
    static ApiEndpoints current();

    /**
     * Moves every configured address to another origin (a local service on a free port
     * in tests). An empty URL removes the override. Providers read their addresses
     * through resolve(), so the override reaches every one of them.
     */
    static void setOriginOverride(const QUrl &origin);
    static QUrl originOverride();
    /// A configured address (a value of the build stage) as it is to be used now.
    static QString resolve(const QString &configured);

    /// Moves one address to the host and port of `origin`.
    static QString moveToOrigin(const QString &address, const QUrl &origin);
};

} // namespace qv
