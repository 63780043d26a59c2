/*
 * Builds one controller for a QML element as soon as its scope, its name and the end of QML
 * construction have all arrived, in whichever order. The setters and componentComplete() each
 * store their part and call make(), which does nothing until the set is whole. The destructor
 * hands the controller's end to the event loop.
 */
#include "ui/navigation/view_controller.h"

#include "app/app_logs.h"
#include "bloc/bloc/bloc.h"
#include "bloc/provider/route_scope.h"

namespace qv {

ViewController::ViewController(QObject *parent)
    : QObject(parent)
{ }

ViewController::~ViewController()
{
    // The unique_ptr would otherwise delete the controller at once when the members are destroyed.
    QObject *made = m_controller.release();
    if (!made)
        return;
    // Closed first, then deleted on the event loop: a request still running keeps its
    // controller (closed) until it has ended.
    if (auto *bloc = qobject_cast<BlocBase *>(made)) {
        // The QPointer is a parameter, so it lives in the coroutine frame and outlasts this
        // object. It reads null if the controller is deleted while close() is awaited.
        [](QPointer<BlocBase> bloc) -> QCoro::Task<> {
            co_await bloc->close();
            if (bloc)
                bloc->deleteLater();
        }(bloc);
        return;
    }
    made->deleteLater();
}

QObject *ViewController::scope() const
{
    return m_scope.data();
}

void ViewController::setScope(QObject *scope)
{
    // An object of another type casts to null, so after the warning it clears the scope just as
    // null would.
    auto *routeScope = qobject_cast<RouteScope *>(scope);
    if (scope && !routeScope)
        log.w(this, QStringLiteral("setScope: not a route's scope"));
    if (m_scope == routeScope)
        return;
    m_scope = routeScope;
    Q_EMIT scopeChanged();
    make();
}

void ViewController::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
    make();
}

void ViewController::componentComplete()
{
    m_complete = true;
    make();
}

void ViewController::make()
{
    if (!m_complete || m_controller || !m_scope || m_name.isEmpty())
        return;
    m_controller = m_scope->makeForView(m_name);
    // m_controller stays null here, so a later change of scope or name tries again.
    if (!m_controller) {
        log.w(this, QStringLiteral("make: nothing provides ") + m_name);
        return;
    }
    Q_EMIT controllerChanged();
}

} // namespace qv
