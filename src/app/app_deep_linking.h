#pragma once

#include "app/app.h"

#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace qv {

class AppDeepLinkingChannel;

/**
 * @brief Receives the links of the program's URL schemes, checks them and passes them to
 * the registered handlers (global `appDeepLinking`).
 *
 * "tel", "callto", "qvtel" and "qvmsg" call a number (the cleaned path, without the
 * parameters after ";" or an extension written "ext.5"/"ext=5"); "qvspy" starts a
 * listen-in call (query "number", "spyId", optional "clientId"; a value with CR, LF or
 * another control character is refused, as it would end up in a SIP header); "qvdialog"
 * opens a dialogue (query "projectId", "dialogId") and never calls; "quorvanta-oauth" carries the web
 * sign-in result (query "code"). Handlers run in the order they were added, each guarded.
 */
class AppDeepLinking : public App
{
    Q_OBJECT

public:
    using HandlerId = quint64;
    using CallHandler = std::function<void(const QString &number)>;
    using SpyCallHandler = std::function<void(
        const QString &number, const QString &spyId, const std::optional<QString> &clientId)>;
    using OauthHandler = std::function<void(const QString &code)>;
    using DialogHandler = std::function<void(const QString &projectId, const QString &dialogId)>;

    static AppDeepLinking &instance();

    static bool isAcceptedScheme(const QString &scheme);

    /// The longest number a link may carry, cleaned: far above a phone number with its
    /// international and carrier prefixes or a SIP login, far below a text pasted by mistake.
    static constexpr qsizetype maxNumberLength = 32;

    HandlerId addVoIPHandler(CallHandler handler);
    HandlerId addVoIPSpyCallHandler(SpyCallHandler handler);
    HandlerId addOauthHandler(OauthHandler handler);
    HandlerId addDialogHandler(DialogHandler handler);
    void removeOauthHandler(HandlerId id);
    void removeDialogHandler(HandlerId id);

    /// The number of a link that found no call handler yet (the start-up link), or none.
    std::optional<QString> getInitialNumber();

    /// The cleaned path parameter of a link of an accepted scheme, or none.
    std::optional<QString> tryGetDeepLinkParamFromUri(const QUrl &uri);

    /// Dispatches one link (what the link stream calls).
    void dispatch(const QUrl &uri);

    /// The link stream to subscribe to at initialisation (the app's local-socket channel).
    void setChannel(AppDeepLinkingChannel *channel);

protected:
    QCoro::Task<bool> initialization() override;

private:
    AppDeepLinking();
    void voipHandlerRunProcess(const QUrl &uri);
    void voipSpyCallHandlerRunProcess(const QUrl &uri);
    void oauthHandlerRunProcess(const QUrl &uri);
    void dialogHandlerRunProcess(const QUrl &uri);

    template<class F> struct Entry
    {
        HandlerId id;
        F handler;
    };

    std::vector<Entry<CallHandler>> m_callHandlers;
    std::vector<Entry<SpyCallHandler>> m_spyHandlers;
    std::vector<Entry<OauthHandler>> m_oauthHandlers;
    std::vector<Entry<DialogHandler>> m_dialogHandlers;
    HandlerId m_nextId = 1;
    QPointer<AppDeepLinkingChannel> m_channel;
    bool m_subscribed = false;
    std::optional<QString> m_initialNumber;
};

/// The program's URL-scheme service.
inline AppDeepLinking &appDeepLinking = AppDeepLinking::instance();

} // namespace qv
