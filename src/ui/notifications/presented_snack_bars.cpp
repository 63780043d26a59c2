/*
 * Forwards a controller's snack-bar requests and a view's own texts to SnackBars through queued
 * calls. Both paths end in show(), which reads the enabled flag and the host at delivery, not when
 * the request was made. What is delivered while disabled or without a host is dropped, not kept
 * for later.
 */
#include "ui/notifications/presented_snack_bars.h"

#include "bloc/bloc/bloc.h"
#include "bloc/bloc/snack_bar_request.h"
#include "ui/notifications/snack_bars.h"

namespace qv {

BlocBase *PresentedSnackBars::controller() const
{
    // The header only forward-declares BlocBase, so the field holds a QObject and is cast back
    // here. The result is null once the controller is destroyed.
    return qobject_cast<BlocBase *>(m_controller.data());
}

void PresentedSnackBars::setController(BlocBase *controller)
{
    if (m_controller == controller)
        return;
    // Without this, the former controller's requests would still be shown here.
    QObject::disconnect(m_connection);
    m_controller = controller;
    // Queued: a request made while a state is being published (and bound by the views) shows
    // once that has settled.
    if (controller)
        m_connection = connect(controller, &BlocBase::presentation, this, &PresentedSnackBars::showPresented,
            Qt::QueuedConnection);
    Q_EMIT controllerChanged();
}

void PresentedSnackBars::setHost(QQuickItem *host)
{
    if (m_host == host)
        return;
    m_host = host;
    Q_EMIT hostChanged();
}

void PresentedSnackBars::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Q_EMIT enabledChanged();
}

void PresentedSnackBars::alert(const QString &text, const QVariantMap &options)
{
    // The texts are captured by copy, since the caller's references may be gone when the lambda
    // runs. With `this` as context, the call is dropped if this object is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, text, options] { show(false, text, options); }, Qt::QueuedConnection);
}

void PresentedSnackBars::info(const QString &text)
{
    QMetaObject::invokeMethod(
        this, [this, text] { show(true, text, {}); }, Qt::QueuedConnection);
}

void PresentedSnackBars::showPresented(const QVariant &event)
{
    if (event.metaType() != QMetaType::fromType<SnackBarRequest>())
        return;
    const auto request = event.value<SnackBarRequest>();
    // Asked at delivery, because a request can become outdated while it is queued. One without the
    // callback passes.
    if (request.stillWanted && !request.stillWanted())
        return;
    show(request.kind == SnackBarRequest::Kind::info, request.message, request.options);
}

void PresentedSnackBars::show(bool info, const QString &text, const QVariantMap &options)
{
    if (!m_enabled || !m_host)
        return;
    if (info)
        SnackBars::info(m_host, text);
    else
        SnackBars::alert(m_host, text, options);
}

} // namespace qv
