#include "repositories/mini_crm_repository.h"

#include "app/app_logs.h"
#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "services/cache/cancelable_operation.h"

#include <QHashFunctions>
#include <QPointer>
#include <QTimeZone>

#include <stdexcept>
#include <unordered_map>

namespace qv {

namespace {

const QString kTag = QStringLiteral("MiniCrmRepository");

// The renewal running for each account. The token lives in the stored user, so every caller
// for the same account (every repository and client form, whichever user provider it reads
// the store through) shares one renewal: a second caller waits for the first.
std::unordered_map<QString, CancelableOperation<User>> &runningRenewals()
{
    static std::unordered_map<QString, CancelableOperation<User>> renewals;
    return renewals;
}

/// The renewals' owner: they belong to no repository (each holds what it needs, see
/// renewToken) and run to their end.
const TaskScope &renewalScope()
{
    static const TaskScope *const scope = new TaskScope;
    return *scope;
}

/// The account a renewal is for: the store the user is kept in and the user's project and
/// user ids.
QString accountKey(const UserDataProvider &users, const std::optional<User> &user)
{
    return QStringLiteral("%1/%2/%3")
        .arg(quintptr(&users.storage()))
        .arg(user ? user->id() : -1)
        .arg(user ? user->userId() : -1);
}

QDateTime currentTime(const MiniCrmClock &now)
{
    return now ? now() : QDateTime::currentDateTimeUtc();
}

/// True while the token has at least one whole minute left.
bool isUsable(const MiniCrmAccess &access, const QDateTime &now)
{
    const QDateTime expired = parseMiniCrmExpiry(access.expired());
    return expired.isValid() && now.toUTC().secsTo(expired) / 60 > 0;
}

// The renewal holds its own user provider (over the same store) and a guarded client: the
// caller that started it may be gone (a client form closed) while others wait for it.
QCoro::Task<User> renewToken(
    std::shared_ptr<UserDataProvider> store, QPointer<MiniCrmAPIDataProvider> provider, MiniCrmClock now)
{
    UserDataProvider &users = *store;
    const std::optional<User> user = users.getUser();
    if (!user)
        throw std::runtime_error("getAccess: no stored user");
    if (!user->apiToken())
        throw std::runtime_error("getAccess: the user has no API token");
    const QString userId = QString::number(user->userId());
    const QString apiToken = *user->apiToken();
    if (!provider)
        throw std::runtime_error("getAccess: the mini-CRM client is gone");
    const MiniCrmAccess answer = co_await provider->getAccess(userId, apiToken);
    // The provider's expiry is local wall-clock text, which is ambiguous when the clocks go
    // back; we store the same moment in UTC.
    const MiniCrmAccess access(answer.token(), formatMiniCrmExpiry(currentTime(now).addSecs(3600)));
    const std::optional<User> latest = users.getUser();
    if (!latest)
        throw std::runtime_error("getAccess: no stored user");
    // The token belongs to the account that asked for it: another account that signed in
    // while the login was on its way must not be given it.
    if (latest->userId() != user->userId() || latest->id() != user->id())
        throw std::runtime_error("getAccess: the signed-in user changed while the token was requested");
    const User updated = latest->copyWith({ .miniCrmAccess = access });
    co_await users.setUser(updated);
    co_return updated;
}

QCoro::Task<User> sharedRenewal(UserDataProvider &users, MiniCrmAPIDataProvider &provider, MiniCrmClock now)
{
    auto &renewals = runningRenewals();
    const QString key = accountKey(users, users.getUser());
    auto found = renewals.find(key);
    if (found == renewals.end() || found->second.isCompleted() || found->second.isCanceled()) {
        auto store = std::make_shared<UserDataProvider>(users);
        QPointer<MiniCrmAPIDataProvider> client(&provider);
        std::function<QCoro::Task<User>()> work
            = [store, client, now]() { return renewToken(store, client, now); };
        found = renewals
                    .insert_or_assign(key, CancelableOperation<User>::start(renewalScope(), std::move(work)))
                    .first;
    }
    const CancelableOperation<User> renewal = found->second;
    std::exception_ptr failure;
    std::optional<User> user;
    try {
        user = co_await renewal.value();
    } catch (...) {
        failure = std::current_exception();
    }
    const auto mine = renewals.find(key);
    if (mine != renewals.end() && mine->second.state() == renewal.state())
        renewals.erase(mine);
    if (failure)
        std::rethrow_exception(failure);
    co_return *user;
}

} // namespace

QDateTime parseMiniCrmExpiry(const QString &text)
{
    QDateTime utc = QDateTime::fromString(text, Qt::ISODate);
    if (utc.isValid() && text.endsWith(u'Z'))
        return utc.toUTC();
    const QDateTime local = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return local.isValid() ? local.toUTC() : QDateTime();
}

QString formatMiniCrmExpiry(const QDateTime &moment)
{
    return moment.toUTC().toString(Qt::ISODate);
}

QCoro::Task<User> refreshMiniCrmUser(
    UserDataProvider &users, MiniCrmAPIDataProvider &provider, MiniCrmClock now)
{
    log.d(kTag, QStringLiteral("refreshUser"));
    const std::optional<User> user = users.getUser();
    if (!user)
        throw std::runtime_error("refreshUser: no stored user");
    if (!user->miniCrmAccess()) {
        log.d(kTag, QStringLiteral("refreshUser: request a new token"));
    } else if (isUsable(*user->miniCrmAccess(), currentTime(now))) {
        co_return *user;
    } else {
        log.d(kTag, QStringLiteral("refreshUser: refresh old token"));
    }
    co_return co_await sharedRenewal(users, provider, now);
}

MiniCrmRepository::MiniCrmRepository(std::shared_ptr<UserDataProvider> userDataProvider,
    std::unique_ptr<MiniCrmAPIDataProvider> provider, MiniCrmClock now)
    : m_userDataProvider(std::move(userDataProvider))
    , m_provider(std::move(provider))
    , m_now(std::move(now))
{ }

MiniCrmRepository::~MiniCrmRepository() = default;

QDateTime MiniCrmRepository::now() const
{
    return currentTime(m_now);
}

QCoro::Task<User> MiniCrmRepository::refreshUser()
{
    return refreshMiniCrmUser(*m_userDataProvider, *m_provider, m_now);
}

QCoro::Task<User> MiniCrmRepository::refreshAccess()
{
    log.d(kTag, QStringLiteral("refreshAccess"));
    co_return co_await m_scope(sharedRenewal(*m_userDataProvider, *m_provider, m_now));
}

QCoro::Task<MiniCrmAccess> MiniCrmRepository::getAccess()
{
    log.d(kTag, QStringLiteral("getAccess"));
    const User user = co_await m_scope(sharedRenewal(*m_userDataProvider, *m_provider, m_now));
    co_return *user.miniCrmAccess();
}

QCoro::Task<Client> MiniCrmRepository::getClientById(QString id)
{
    log.d(kTag, QStringLiteral("getClientById: id:") + id);
    const User user = co_await m_scope(refreshUser());
    co_return co_await m_scope(m_provider->getClientById(id, user));
}

QCoro::Task<Client> MiniCrmRepository::saveClient(
    QList<std::optional<TextFieldData>> contactDirections, std::optional<qint64> id, QString fullName)
{
    log.d(kTag, QStringLiteral("saveClient: id:") + (id ? QString::number(*id) : QStringLiteral("null")));
    const User user = co_await m_scope(refreshUser());
    // An absent row carries nothing to store; the mini-CRM refuses a null direction.
    QList<TextFieldData> rows;
    for (const auto &row : contactDirections) {
        if (row)
            rows.push_back(*row);
    }
    const std::optional<QString> clientId = id ? std::optional<QString>(QString::number(*id)) : std::nullopt;
    co_return co_await m_scope(m_provider->saveClient(user, rows, clientId, fullName));
}

QCoro::Task<ClientsData> MiniCrmRepository::getClientsList(QString search)
{
    log.d(kTag, QStringLiteral("getClientsList: search:") + search);
    const User user = co_await m_scope(refreshUser());
    co_return co_await m_scope(m_provider->getClientsList(1, search, user));
}

} // namespace qv
