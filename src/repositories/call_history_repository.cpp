/*
 * Delivers the user's own and missed calls, with names of colleagues filled in where the service
 * sent none. The cached getters give their cache a fetch function that calls the plain getter,
 * which reads user and settings from the stores, asks the provider and then adds names from the
 * contact book. Names are therefore added at fetch time, and rows fetched before the book was
 * cached stay unnamed until they are fetched again. Adding names is optional: when it is not
 * possible, the calls are returned as they came.
 */
#include "repositories/call_history_repository.h"

#include "app/app_logs.h"
#include "data_providers/api_data_providers/call_history_data_provider.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "models/settings/settings.h"
#include "repositories/contact_book_repository.h"
#include "services/helpers/transformer_helper.h"

#include <QRegularExpression>

#include <stdexcept>

namespace qv {

namespace {

const QString kTag = QStringLiteral("CallHistoryRepository");

// A row gets a new name by being rebuilt, so a field added to CallAbstract must be copied here too
// or renamed rows lose it.
CallAbstract::Fields fieldsOf(const CallAbstract &row, const QString &clientName)
{
    CallAbstract::Fields fields;
    fields.clientId = row.clientId();
    fields.calldate = row.calldate();
    fields.caller = row.caller();
    fields.dst = row.dst();
    fields.callType = row.callType();
    fields.disposition = row.disposition();
    fields.clientName = clientName;
    fields.qvrtaContactId = row.qvrtaContactId();
    return fields;
}

MyCall withClientName(const MyCall &row, const QString &name)
{
    return MyCall(fieldsOf(row, name), row.billsec());
}

MissedCall withClientName(const MissedCall &row, const QString &name)
{
    return MissedCall(fieldsOf(row, name), row.schemeName());
}

/// The full name of the colleague behind the other party of a call, if the book knows one.
std::optional<QString> employeeNameFor(const CallAbstract &row, const ContactBook &book)
{
    static const QRegularExpression latinStart(QStringLiteral("^[a-zA-Z]+"));
    static const QRegularExpression sipAddress(QStringLiteral("(?:sip:|<sip:)([^@>]+)@?"));
    // The other party is the number dialled for an outgoing call and the caller for the rest.
    QString party = row.getCallType() == u"outgoing" ? row.dst() : row.caller();
    const bool nameLike = latinStart.match(party).hasMatch();
    // Only numbers are cleaned; a party that starts with a Latin letter may hold a SIP name, which
    // has to stay intact.
    if (!nameLike)
        party = TransformerHelper::clearedPhoneNumber(party);
    std::optional<Employee> employee;
    // Up to five characters count as an extension, even when they are letters. A longer number
    // such as 4930123456 matches neither branch and finds nobody.
    if (party.size() <= 5) {
        employee = book.getEmployeeByExtensionNumber(party);
    } else if (nameLike) {
        // "sip:desk7@host" and "Desk <sip:desk7@host>" both give desk7. Without a SIP address in
        // it, the whole text is looked up as the name.
        const QRegularExpressionMatch sip = sipAddress.match(party);
        if (sip.hasMatch())
            party = sip.captured(1);
        employee = book.getEmployeeBySipName(party);
    }
    if (!employee)
        return std::nullopt;
    return employee->fio();
}

} // namespace

CallHistoryRepository::CallHistoryRepository(std::shared_ptr<UserDataProvider> userDataProvider,
    std::shared_ptr<SettingsDataProvider> settingsDataProvider,
    std::unique_ptr<CallHistoryDataProvider> provider, ContactBookRepository *contactBook)
    : m_userDataProvider(std::move(userDataProvider))
    , m_settingsDataProvider(std::move(settingsDataProvider))
    , m_provider(std::move(provider))
    , m_contactBook(contactBook)
{ }

CallHistoryRepository::~CallHistoryRepository() = default;

QCoro::Task<QList<MyCall>> CallHistoryRepository::getCachedMyCallsList(
    CacheCallback<QList<MyCall>> onDeferredDone)
{
    log.d(kTag, QStringLiteral("getCachedMyCallsList"));
    // Named first: g++ 12 destroys the temporaries of a co_await expression twice.
    decltype(m_myCallsCache)::Fetch fetch = [this] { return getMyCallsList(); };
    co_return co_await m_scope(m_myCallsCache.get(std::move(fetch), std::move(onDeferredDone)));
}

QCoro::Task<QList<MissedCall>> CallHistoryRepository::getCachedMissedCallsList(
    CacheCallback<QList<MissedCall>> onDeferredDone)
{
    log.d(kTag, QStringLiteral("getCachedMissedCallsList"));
    // A named variable for the same reason as in getCachedMyCallsList.
    decltype(m_missedCallsCache)::Fetch fetch = [this] { return getMissedCallsList(); };
    co_return co_await m_scope(m_missedCallsCache.get(std::move(fetch), std::move(onDeferredDone)));
}

QCoro::Task<QList<MyCall>> CallHistoryRepository::getMyCallsList()
{
    const std::optional<User> user = m_userDataProvider->getUser();
    if (!user)
        throw std::runtime_error("getMyCallsList: no stored user");
    // Missing settings are no error, unlike a missing user: the period and limit then come from a
    // default Settings. It stays a named local because period may refer into it.
    const Settings settings = m_settingsDataProvider->getSettings().value_or(Settings());
    const CallHistorySettings &period = settings.callHistorySettings();
    const QList<MyCall> calls = co_await m_scope(m_provider->getMyCallList(
        period.periodInDays(), period.callsLimit(), user->extensionNumber(), user->kongAuthKey()));
    co_return enrichWithEmployeeNames(calls);
}

QCoro::Task<QList<MissedCall>> CallHistoryRepository::getMissedCallsList()
{
    const std::optional<User> user = m_userDataProvider->getUser();
    if (!user)
        throw std::runtime_error("getMissedCallsList: no stored user");
    const Settings settings = m_settingsDataProvider->getSettings().value_or(Settings());
    const CallHistorySettings &period = settings.callHistorySettings();
    // Missed calls are asked for by project and user id, not by extension number as in
    // getMyCallsList.
    const QList<MissedCall> calls = co_await m_scope(m_provider->getMissedCallList(
        period.periodInDays(), period.callsLimit(), user->xProjectId(), user->userId(), user->kongAuthKey()));
    co_return enrichWithEmployeeNames(calls);
}

// Returns the same rows in the same order, changing nothing but empty client names. Without a
// contact book, or with one that is not cached yet, the list comes back untouched; no load is
// waited for.
template<class Row> QList<Row> CallHistoryRepository::enrichWithEmployeeNames(const QList<Row> &calls) const
{
    if (!m_contactBook)
        return calls;
    try {
        const std::optional<ContactBook> book = m_contactBook->cachedContactBook();
        if (!book) {
            log.d(kTag,
                QStringLiteral(
                    "_enrichCallsWithEmployeeNames: ContactBook not cached yet, skipping enrichment"));
            return calls;
        }
        QList<Row> named;
        named.reserve(calls.size());
        for (const Row &row : calls) {
            // A name that came with the call wins over the contact book.
            if (!row.clientName().isEmpty()) {
                named.append(row);
                continue;
            }
            const std::optional<QString> name = employeeNameFor(row, *book);
            named.append(name ? withClientName(row, *name) : row);
        }
        return named;
    } catch (...) {
        log.e(kTag, QStringLiteral("_enrichCallsWithEmployeeNames"),
            LogError::withStack(std::current_exception()));
        // One failing row gives up the names of the whole list, but the calls themselves still
        // reach the caller.
        return calls;
    }
}

// The template's body is only in this file, so its instances are made here. A further row type
// also needs a withClientName overload.
template QList<MyCall> CallHistoryRepository::enrichWithEmployeeNames(const QList<MyCall> &) const;
template QList<MissedCall> CallHistoryRepository::enrichWithEmployeeNames(const QList<MissedCall> &) const;

QCoro::Task<> CallHistoryRepository::refreshCallHistoryCaches()
{
    // Fetches nothing itself. The clears are awaited in turn, so the task completes only after
    // both.
    co_await m_scope(m_myCallsCache.clear());
    co_await m_scope(m_missedCallsCache.clear());
}

QCoro::Task<> CallHistoryRepository::dispose()
{
    log.d(kTag, QStringLiteral("dispose"));
    co_await m_scope(m_missedCallsCache.dispose());
    co_await m_scope(m_myCallsCache.dispose());
}

} // namespace qv
