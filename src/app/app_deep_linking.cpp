/*
 * Turns a link into calls to the handlers registered for its kind. Links come from the channel,
 * first those it kept during start-up and then live ones through its signal, and each is routed by
 * scheme to a routine that extracts the parameters. A call number that arrives before any call
 * handler exists is kept until the next link replaces or clears it.
 */
#include "app/app_deep_linking.h"

#include "app/app_deep_linking_channel.h"
#include "app/app_logs.h"

#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

namespace qv {

namespace {

// The channel filters launch arguments with its own list of the same schemes, so a new scheme
// belongs in both. QUrl stores schemes in lower case, which is why an exact comparison is enough.
const QStringList acceptedSchemes
    = { QStringLiteral("tel"), QStringLiteral("callto"), QStringLiteral("qvtel"), QStringLiteral("qvmsg"),
          QStringLiteral("qvspy"), QStringLiteral("qvdialog"), QStringLiteral("quorvanta-oauth") };

// An absent parameter gives none, while a present one without a value gives an empty string. Full
// decoding turns "%0D" into a real CR, which hasControlCharacter() needs to find it.
std::optional<QString> queryValue(const QUrlQuery &query, const QString &name)
{
    if (!query.hasQueryItem(name))
        return std::nullopt;
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

// The line and paragraph separators are not in the control category, so they are compared
// separately.
bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            return true;
    }
    return false;
}

// The web sign-in's code is a credential: it never reaches the log.
QString loggable(const QUrl &uri)
{
    if (uri.scheme() != QLatin1String("quorvanta-oauth") || !uri.hasQuery())
        return uri.toString();
    QUrlQuery query(uri);
    if (query.hasQueryItem(QStringLiteral("code"))) {
        // The name may be repeated, so all its items go and one masked item is put at the end:
        // "?code=abc&state=1" is logged as "?state=1&code=***".
        query.removeAllQueryItems(QStringLiteral("code"));
        query.addQueryItem(QStringLiteral("code"), QStringLiteral("***"));
    }
    QUrl masked = uri;
    masked.setQuery(query);
    return masked.toString();
}

// Runs every handler of a list with the same arguments, each call guarded.
template<class Entries, class... Args>
void runGuarded(const AppDeepLinking *self, const Entries &entries, const QString &name, const Args &...args)
{
    // A handler may add or remove handlers while the list runs: the run goes over a copy.
    const auto copy = entries; // NOLINT(performance-unnecessary-copy-initialization)
    // A handler removed during the run is still called this once, and one added waits for the next
    // link. An exception is logged and the remaining handlers still run.
    for (const auto &entry : copy) {
        try {
            entry.handler(args...);
        } catch (const std::exception &error) {
            log.e(self, name, LogError::withStack(error));
        } catch (...) {
            log.e(self, name, LogError(QStringLiteral("unknown error"), currentStackTrace()));
        }
    }
}

} // namespace

AppDeepLinking &AppDeepLinking::instance()
{
    static auto *linking = new AppDeepLinking;
    return *linking;
}

AppDeepLinking::AppDeepLinking() = default;

bool AppDeepLinking::isAcceptedScheme(const QString &scheme)
{
    return acceptedSchemes.contains(scheme);
}

void AppDeepLinking::setChannel(AppDeepLinkingChannel *channel)
{
    m_channel = channel;
}

QCoro::Task<bool> AppDeepLinking::initialization()
{
    log.d(this, QStringLiteral("initialization"));
    if (!m_subscribed) {
        try {
            if (!m_channel)
                throw std::runtime_error("no link stream");
            // The connection comes before startDelivery(), because from that call on the channel
            // emits links instead of keeping them, and one emitted with nobody connected would be
            // lost.
            connect(m_channel, &AppDeepLinkingChannel::linkReceived, this,
                [this](const QUrl &uri) { dispatch(uri); });
            m_subscribed = true;
            // The start-up link and those handed over while the program was starting.
            const QStringList kept = m_channel->startDelivery();
            for (const QString &link : kept)
                dispatch(QUrl(link));
        } catch (const std::exception &error) {
            log.e(this, QStringLiteral("initialization"), LogError::withStack(error));
            co_return false;
        }
    }
    co_return true;
}

// One counter numbers the handlers of all four lists, so an id is unique across them. A kept
// number is not replayed to a new handler; it has to be fetched with getInitialNumber().
AppDeepLinking::HandlerId AppDeepLinking::addVoIPHandler(CallHandler handler)
{
    log.d(this, QStringLiteral("addVoIPHandler"));
    m_callHandlers.push_back({ m_nextId, std::move(handler) });
    return m_nextId++;
}

AppDeepLinking::HandlerId AppDeepLinking::addVoIPSpyCallHandler(SpyCallHandler handler)
{
    log.d(this, QStringLiteral("addVoIPSpyCallHandler"));
    m_spyHandlers.push_back({ m_nextId, std::move(handler) });
    return m_nextId++;
}

AppDeepLinking::HandlerId AppDeepLinking::addOauthHandler(OauthHandler handler)
{
    log.d(this, QStringLiteral("addOauthHandler"));
    m_oauthHandlers.push_back({ m_nextId, std::move(handler) });
    return m_nextId++;
}

AppDeepLinking::HandlerId AppDeepLinking::addDialogHandler(DialogHandler handler)
{
    log.d(this, QStringLiteral("addDialogHandler"));
    m_dialogHandlers.push_back({ m_nextId, std::move(handler) });
    return m_nextId++;
}

void AppDeepLinking::removeOauthHandler(HandlerId id)
{
    log.d(this, QStringLiteral("removeOauthHandler"));
    std::erase_if(m_oauthHandlers, [id](const auto &entry) { return entry.id == id; });
}

void AppDeepLinking::removeDialogHandler(HandlerId id)
{
    log.d(this, QStringLiteral("removeDialogHandler"));
    std::erase_if(m_dialogHandlers, [id](const auto &entry) { return entry.id == id; });
}

// Reading leaves the number in place, so a second call returns it again until another link is
// dispatched.
std::optional<QString> AppDeepLinking::getInitialNumber()
{
    log.d(this, QStringLiteral("getInitialNumber"));
    return m_initialNumber;
}

// For example, "tel:+1 (555) 010-2030;ext=5" is cut at the semicolon, loses its brackets and
// spaces, then the hyphen, and gives "+15550102030".
std::optional<QString> AppDeepLinking::tryGetDeepLinkParamFromUri(const QUrl &uri)
{
    log.d(this, QStringLiteral("tryGetDeepLinkParamFromUri: uri:") + loggable(uri));
    if (uri.isEmpty() || uri.scheme().isEmpty()) {
        log.d(this, QStringLiteral("tryGetDeepLinkParamFromUri: Empty uri"));
        return std::nullopt;
    }
    if (!isAcceptedScheme(uri.scheme())) {
        log.d(this, QStringLiteral("tryGetDeepLinkParamFromUri: Unsupported scheme ") + uri.scheme());
        return std::nullopt;
    }
    static const QRegularExpression brackets(QStringLiteral("[()]"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    static const QRegularExpression notPhone(QStringLiteral("[^+0-9]"));
    static const QRegularExpression notWord(QStringLiteral("[^a-zA-Z0-9_]"));
    // The number ends where its parameters (";ext=5", ";phone-context=...") or a written
    // extension ("ext.5") begin: their digits would otherwise be dialled into it.
    static const QRegularExpression numberEnd(
        QStringLiteral("(;|(?<![A-Za-z])ext[.=])"), QRegularExpression::CaseInsensitiveOption);
    QString text = uri.path(QUrl::FullyDecoded);
    // The cut comes before the cleaning, which would remove the ";" and "." it looks for.
    // "101ext.5" gives "101", while "next.5" is not cut because a letter stands before "ext".
    if (const auto end = numberEnd.match(text); end.hasMatch())
        text.truncate(end.capturedStart());
    text.remove(brackets);
    text.remove(spaces);
    text = text.trimmed();
    // After a leading plus only digits and pluses stay; otherwise letters and underscores stay
    // too, so a login such as "user_12" survives.
    if (text.startsWith(u'+'))
        text.remove(notPhone);
    else
        text.remove(notWord);
    if (text.size() > maxNumberLength) {
        log.d(this,
            QStringLiteral("tryGetDeepLinkParamFromUri: Value too long (%1 characters)").arg(text.size()));
        return std::nullopt;
    }
    // The plus counts towards the size, so "+123" passes and "+12" does not; without a plus two
    // characters are enough, as in "12".
    if ((text.startsWith(u'+') && text.size() >= 4) || (!text.startsWith(u'+') && text.size() >= 2))
        return text;
    log.d(this, QStringLiteral("tryGetDeepLinkParamFromUri: Empty value"));
    return std::nullopt;
}

void AppDeepLinking::dispatch(const QUrl &uri)
{
    log.d(this, QStringLiteral("AppDeepLinking:uriLinkStream: uri:") + loggable(uri));
    const QString scheme = uri.scheme();
    // A dialogue link only opens the dialogue: whatever its path holds is never dialled.
    if (scheme == QLatin1String("qvdialog")) {
        m_initialNumber.reset();
        dialogHandlerRunProcess(uri);
    } else if (scheme == QLatin1String("quorvanta-oauth")) {
        m_initialNumber = tryGetDeepLinkParamFromUri(uri);
        oauthHandlerRunProcess(uri);
    } else if (scheme == QLatin1String("qvspy")) {
        m_initialNumber = tryGetDeepLinkParamFromUri(uri);
        voipSpyCallHandlerRunProcess(uri);
    } else {
        // Links of schemes that are not accepted also arrive here: they yield no number, so no
        // handler runs.
        m_initialNumber = tryGetDeepLinkParamFromUri(uri);
        voipHandlerRunProcess(uri);
    }
}

void AppDeepLinking::voipHandlerRunProcess(const QUrl &uri)
{
    log.d(this, QStringLiteral("_voipHandlerRunProcess: uri:") + loggable(uri));
    const auto number = tryGetDeepLinkParamFromUri(uri);
    // A number that finds no call handler yet (the link the program was started with) is
    // kept for the telephony controller, which asks for it once its line is up.
    if (!m_callHandlers.empty())
        m_initialNumber.reset();
    if (!number)
        return;
    // If a handler exists, the kept number is already cleared here, so a handler that asks for it
    // does not get the same number twice.
    runGuarded(this, m_callHandlers, QStringLiteral("_voipHandlerRunProcess"), *number);
}

void AppDeepLinking::voipSpyCallHandlerRunProcess(const QUrl &uri)
{
    log.d(this, QStringLiteral("_voipSpyCallHandlerRunProcess: uri:") + loggable(uri));
    const QUrlQuery query(uri);
    const auto number = queryValue(query, QStringLiteral("number"));
    const auto spyId = queryValue(query, QStringLiteral("spyId"));
    const auto clientId = queryValue(query, QStringLiteral("clientId"));
    m_initialNumber.reset();
    // The number and the spy id are required; a missing client id is passed on as none.
    if (!number || !spyId)
        return;
    if (hasControlCharacter(*number) || hasControlCharacter(*spyId)
        || (clientId && hasControlCharacter(*clientId))) {
        log.w(this, QStringLiteral("_voipSpyCallHandlerRunProcess: a parameter holds control characters"));
        return;
    }
    runGuarded(
        this, m_spyHandlers, QStringLiteral("_voipSpyCallHandlerRunProcess"), *number, *spyId, clientId);
}

void AppDeepLinking::oauthHandlerRunProcess(const QUrl &uri)
{
    log.d(this, QStringLiteral("_oauthHandlerRunProcess: uri:") + loggable(uri));
    const auto code = queryValue(QUrlQuery(uri), QStringLiteral("code"));
    m_initialNumber.reset();
    // A sign-in result without a code, such as an error reply, runs no handler.
    if (!code)
        return;
    runGuarded(this, m_oauthHandlers, QStringLiteral("_oauthHandlerRunProcess"), *code);
}

void AppDeepLinking::dialogHandlerRunProcess(const QUrl &uri)
{
    log.d(this, QStringLiteral("_dialogHandlerRunProcess: uri:") + loggable(uri));
    const QUrlQuery query(uri);
    const auto projectId = queryValue(query, QStringLiteral("projectId"));
    const auto dialogId = queryValue(query, QStringLiteral("dialogId"));
    if (!projectId || !dialogId)
        return;
    runGuarded(this, m_dialogHandlers, QStringLiteral("_dialogHandlerRunProcess"), *projectId, *dialogId);
}

} // namespace qv
