#pragma once

#include "bloc/provider/app_context.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

namespace qv {

class BlocBase;
class RouteScope;

/**
 * @brief One object that a route makes available, under a name, to its view and to the
 * routes opened from it (a controller, a service of the page).
 *
 *   provide<LoginBloc>("loginBloc", [](RouteScope &scope) {
 *       return std::make_unique<LoginBloc>(scope.context().repository<AuthenticationRepository>());
 *   });
 *
 * The object is made at its first lookup, by its scope, and closed (controllers) and deleted
 * when the route that made it leaves the stack. `share` hands on an object somebody else owns,
 * asked for at each lookup.
 */
struct Provider
{
    QString name;
    std::type_index type = std::type_index(typeid(void));
    std::function<QObject *(RouteScope &)> create;
    /// True when the scope owns what `create` returns.
    bool owned = true;
    /// Made anew for each view that asks (RouteScope::makeForView), which owns it: never
    /// shared through a lookup. The controller of a tab's page lives as long as that page.
    bool perView = false;
};

template<class T, class Factory> Provider provide(QString name, Factory factory)
{
    static_assert(std::is_base_of_v<QObject, T>);
    return Provider { std::move(name), std::type_index(typeid(T)),
        [factory = std::move(factory)](RouteScope &scope) -> QObject * {
            std::unique_ptr<T> made = factory(scope);
            return made.release();
        },
        true };
}

/// A provider whose object each view that asks gets for itself (RouteScope::makeForView).
template<class T, class Factory> Provider provideForView(QString name, Factory factory)
{
    Provider provider = provide<T>(std::move(name), std::move(factory));
    provider.perView = true;
    return provider;
}

template<class T, class Getter> Provider share(QString name, Getter getter)
{
    static_assert(std::is_base_of_v<QObject, T>);
    return Provider { std::move(name), std::type_index(typeid(T)),
        [getter = std::move(getter)](RouteScope &scope) -> QObject * { return getter(scope); }, false };
}

/**
 * @brief What the route table says of one route: its view, the objects it provides and the
 * names of those (its own or its opener's) that its view receives as required properties.
 */
struct RouteSpec
{
    QString name;
    /// The view's QML file ("qrc:/qt/qml/Telvano/Login/LoginView.qml").
    QUrl view;
    std::vector<Provider> providers;
    /// Each name is looked up in the route's scope and then in its opener's, up to the root.
    QStringList viewProperties;
};

/**
 * @brief The objects one route provides, made at their first lookup and closed with the route.
 *
 * Lookups walk from the route to the route that opened it and on up to the application's
 * root scope, so a pushed page reaches the controllers of the page that opened it (the call
 * page uses the main page's telephony controller). Objects are made in lookup order; a
 * factory may look up objects listed before it. close() closes the controllers this scope
 * made, newest first, and deletes everything it owns; after it lookups go to its opener.
 */
class RouteScope : public QObject
{
    Q_OBJECT

public:
    RouteScope(AppContext *context, std::vector<Provider> providers, RouteScope *opener = nullptr,
        QObject *parent = nullptr);
    /// Deletes what the scope still owns, without closing it (close() first for a clean end).
    ~RouteScope() override;

    AppContext &context() const { return *m_context; }
    RouteScope *opener() const { return m_opener; }

    /// What the route was pushed with (a chat's dialogue id, a phone); empty for the root.
    const QVariantMap &arguments() const { return m_arguments; }
    /// Set before the first lookup: factories read the arguments when they make their object.
    void setArguments(QVariantMap arguments) { m_arguments = std::move(arguments); }

    /// The object of exact type T provided here or above; made now when nobody used it yet.
    template<class T> T *get() { return static_cast<T *>(lookup(std::type_index(typeid(T)))); }
    QObject *lookup(std::type_index type);
    QObject *lookup(const QString &name);
    /// True when this scope (not an opener) has made the object of that name.
    bool isCreated(const QString &name) const;

    /// The initial properties of a view: each name with its object (null when none is provided).
    QVariantMap properties(const QStringList &names);

    /**
     * A new object of the per-view provider `name`, here or in an opener, for one view that
     * owns it from now on (it closes a controller, then deletes it, when it goes); null when
     * no per-view provider has that name or the scope is closed.
     */
    std::unique_ptr<QObject> makeForView(const QString &name);

    QCoro::Task<> close();
    bool isClosed() const { return m_closed; }

private:
    struct Entry
    {
        Provider provider;
        QObject *instance = nullptr;
        bool creating = false;
    };
    QObject *instanceOf(Entry &entry);

    QPointer<AppContext> m_context;
    /// The context's count of live scopes, this one included (it may outlive the context).
    std::shared_ptr<int> m_liveScopes;
    QPointer<RouteScope> m_opener;
    std::vector<Entry> m_entries;
    QVariantMap m_arguments;
    /// Owned objects in the order they were made.
    std::vector<QPointer<QObject>> m_owned;
    bool m_closed = false;
};

} // namespace qv
