/*
 * Makes a route's objects on demand and takes them down with the route. A lookup tries this
 * scope's entries in order and then the opener's, so a nearer provider hides a farther one of the
 * same name or type. Owned objects are cached in their entry and recorded in the order they were
 * finished; closing and destruction walk that record backwards. Once closed, a scope makes nothing
 * more and only passes lookups on.
 */
#include "bloc/provider/route_scope.h"

#include "app/app_logs.h"
#include "bloc/bloc/bloc.h"
#include "bloc/provider/app_context.h"

#include <algorithm>

namespace qv {

RouteScope::RouteScope(
    AppContext *context, std::vector<Provider> providers, RouteScope *opener, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_liveScopes(context ? context->liveScopeCount() : nullptr)
    , m_opener(opener)
{
    if (m_liveScopes)
        ++*m_liveScopes;
    m_entries.reserve(providers.size());
    // The list keeps its size from here on, so the entry reference held by instanceOf() stays
    // valid while a factory makes nested lookups.
    for (Provider &provider : providers)
        m_entries.push_back(Entry { std::move(provider) });
}

RouteScope::~RouteScope()
{
    // After close() this list is empty. Otherwise the newest goes first, and an object already
    // deleted elsewhere reads as null here.
    for (auto it = m_owned.rbegin(); it != m_owned.rend(); ++it)
        delete it->data();
    // Counted out last: whoever frees the context waits on this count, and the deletions above may
    // still need its repositories.
    if (m_liveScopes)
        --*m_liveScopes;
}

QObject *RouteScope::lookup(std::type_index type)
{
    if (m_closed) // what it made is gone; what it was opened from may still be there
        return m_opener ? m_opener->lookup(type) : nullptr;
    for (Entry &entry : m_entries) {
        // Types match exactly, so asking for a base class does not find a provider of a derived
        // one.
        if (entry.provider.type == type && !entry.provider.perView)
            return instanceOf(entry);
    }
    return m_opener ? m_opener->lookup(type) : nullptr;
}

QObject *RouteScope::lookup(const QString &name)
{
    if (m_closed)
        return m_opener ? m_opener->lookup(name) : nullptr;
    for (Entry &entry : m_entries) {
        if (entry.provider.name == name && !entry.provider.perView)
            return instanceOf(entry);
    }
    return m_opener ? m_opener->lookup(name) : nullptr;
}

bool RouteScope::isCreated(const QString &name) const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
        [&name](const Entry &entry) { return entry.provider.name == name && entry.instance; });
}

QVariantMap RouteScope::properties(const QStringList &names)
{
    QVariantMap map;
    for (const QString &name : names) {
        QObject *object = lookup(name);
        if (!object)
            log.w(this, QStringLiteral("properties: nothing provides ") + name);
        map.insert(name, QVariant::fromValue(object));
    }
    return map;
}

std::unique_ptr<QObject> RouteScope::makeForView(const QString &name)
{
    if (m_closed)
        return m_opener ? m_opener->makeForView(name) : nullptr;
    for (Entry &entry : m_entries) {
        if (entry.provider.name != name || !entry.provider.perView)
            continue;
        try {
            // Not recorded in the scope's owned list: the caller alone is responsible for it.
            return std::unique_ptr<QObject>(entry.provider.create(*this));
        } catch (...) {
            log.e(this, QStringLiteral("makeForView: ") + name + QStringLiteral(" could not be made"),
                LogError::withStack(std::current_exception()));
            return nullptr;
        }
    }
    return m_opener ? m_opener->makeForView(name) : nullptr;
}

QObject *RouteScope::instanceOf(Entry &entry)
{
    // What somebody else owns is asked for anew each time: it may have been replaced.
    if (!entry.provider.owned)
        return entry.provider.create(*this);
    if (entry.instance)
        return entry.instance;
    if (entry.creating) {
        // A factory that needs itself would recurse for ever.
        log.e(this, QStringLiteral("lookup: ") + entry.provider.name + QStringLiteral(" needs itself"));
        return nullptr;
    }
    entry.creating = true;
    QObject *made = nullptr;
    try {
        made = entry.provider.create(*this);
    } catch (...) {
        log.e(this, QStringLiteral("lookup: ") + entry.provider.name + QStringLiteral(" could not be made"),
            LogError::withStack(std::current_exception()));
    }
    // Cleared after a failure too. The instance is then still null, so the next lookup runs the
    // factory again.
    entry.creating = false;
    entry.instance = made;
    // Recorded after the factory returns. If A's factory looks up B, the order is B, A, and A is
    // therefore closed before B.
    if (made && entry.provider.owned)
        m_owned.emplace_back(made);
    return made;
}

QCoro::Task<> RouteScope::close()
{
    if (m_closed)
        co_return;
    // Set before the first await, so that lookups made while controllers are closing cannot create
    // new objects, and a second close() returns at once.
    m_closed = true;
    QPointer<RouteScope> self(this);
    // Newest first: a controller never outlives the ones it was made from.
    std::vector<QPointer<QObject>> owned;
    owned.swap(m_owned);
    for (Entry &entry : m_entries)
        entry.instance = nullptr;
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        // Plain services, and objects deleted during an earlier await, give null here and are
        // skipped.
        if (auto *bloc = qobject_cast<BlocBase *>(it->data()))
            co_await bloc->close();
    }
    // Deleted after the view items that bind to them, which go first on the same loop.
    for (const QPointer<QObject> &object : owned) {
        if (object)
            object->deleteLater();
    }
    Q_UNUSED(self)
}

} // namespace qv
