#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace qv {

/**
 * @brief One navigation a controller asks for: a page, dialog or sheet to open, or one to
 * close. A controller sends it once on its presentation stream; the navigator that follows
 * the controller carries it out after the current frame (never while a page is being made
 * or the stack is changing), so no view watches a flag for it.
 *
 *   present(QVariant::fromValue(NavigationRequest::dialog(AppRoutes::lostConnectionDialog)));
 */
struct NavigationRequest
{
    enum class Action { push, dialog, sheet, close };

    Action action = Action::push;
    /// The route's name (a constant of `AppRoutes`).
    QString name;
    QVariantMap arguments;
    /// Carried out only while the first route is alone on the stack (nothing to go back to):
    /// a page the agent left for another one is not pushed over it.
    bool onlyOverFirst = false;
    /// When not empty: carried out only while the route of this name is the one on top.
    QString onlyOver;
    /// Not opened while a route of this name is on the stack already.
    bool single = false;
    /// Asked again when the navigator carries the request out, a loop pass or more after it
    /// was made: false drops it (the call page asked for a call that has ended since).
    std::function<bool()> stillWanted;

    static NavigationRequest push(const QString &name, const QVariantMap &arguments = {})
    {
        return make(Action::push, name, arguments, false, false);
    }
    /// A page pushed only over the first route (see `onlyOverFirst`).
    static NavigationRequest pushOverFirst(const QString &name, const QVariantMap &arguments = {})
    {
        return make(Action::push, name, arguments, true, false);
    }
    /// A page pushed only while the route `over` is the one on top (see `onlyOver`).
    static NavigationRequest pushOver(
        const QString &over, const QString &name, const QVariantMap &arguments = {})
    {
        NavigationRequest request = make(Action::push, name, arguments, false, false);
        request.onlyOver = over;
        return request;
    }
    /// A dialog or sheet of this name, opened unless one is open.
    static NavigationRequest dialog(const QString &name, const QVariantMap &arguments = {})
    {
        return make(Action::dialog, name, arguments, false, true);
    }
    static NavigationRequest sheet(const QString &name, const QVariantMap &arguments = {})
    {
        return make(Action::sheet, name, arguments, false, true);
    }
    /// Closes the topmost route of this name, wherever it lies; nothing when none is open.
    static NavigationRequest close(const QString &name)
    {
        return make(Action::close, name, {}, false, false);
    }

private:
    static NavigationRequest make(
        Action action, const QString &name, const QVariantMap &arguments, bool onlyOverFirst, bool single)
    {
        NavigationRequest request;
        request.action = action;
        request.name = name;
        request.arguments = arguments;
        request.onlyOverFirst = onlyOverFirst;
        request.single = single;
        return request;
    }
};

} // namespace qv

Q_DECLARE_METATYPE(qv::NavigationRequest)
