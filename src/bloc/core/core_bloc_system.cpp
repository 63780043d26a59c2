// The version check and the closing of the main window.

#include "app/app_routes.h"
#include "bloc/core/core_bloc.h"
#include "bloc/voip/voip_bloc.h"
#include "repositories/small_repositories.h"
#include "services/helpers/timer_source.h"

#include <QCoreApplication>

namespace qv {

QCoro::Task<> CoreBloc::waitFor(std::chrono::milliseconds delay)
{
    if (isClosed())
        co_return;
    CoreWake wake;
    connect(this, &BlocBase::closedChanged, &wake, &CoreWake::fire);
    std::unique_ptr<TimerHandle> timer = m_env.timers->singleShot(delay, [&wake] { wake.fire(); });
    co_await qCoro(&wake, &CoreWake::fired);
}

QCoro::Task<> CoreBloc::onCheckVersion(CheckVersionEvent, Out out)
{
    co_await waitFor(versionCheckDelay);
    if (out.isDone() || !m_c.version)
        co_return;
    // A failed call is logged where the service is called; it ends this run unnoticed.
    const QString answer = co_await m_c.version->checkVersion();
    if (out.isDone() || answer == QLatin1String("none"))
        co_return;
    std::optional<CoreState::NewVersionSeverity> severity = newVersionSeverityFromName(answer);
    if (!severity) {
        log.e(this, QStringLiteral("_checkVersionHandler: unknown severity %1").arg(answer));
        severity = CoreState::NewVersionSeverity::critical;
    }
    add(NewerVersionIsAvailableEvent { *severity });
}

void CoreBloc::onNewerVersion(NewerVersionIsAvailableEvent event, Out out)
{
    if (event.severity != CoreState::NewVersionSeverity::none) {
        notify(QCoreApplication::translate("qv", "There is a newer version available for downloading"),
            QCoreApplication::translate("qv", "Newer version is available"), true);
        if (event.severity == CoreState::NewVersionSeverity::block)
            add(UserSetAppStatusCoreEvent { AppStatus::dndStatus() });
    }
    out(state().copyWith({ .newVersionSeverity = event.severity, .lastCheckVersionTime = now() }));
    // Every check that finds this version critical or blocked shows the update sheet again
    // (one at a time); minor and major only show the banner.
    const bool blocked = event.severity == CoreState::NewVersionSeverity::block;
    if (blocked || event.severity == CoreState::NewVersionSeverity::critical)
        requestRoute(
            NavigationRequest::sheet(AppRoutes::updateSheet, { { QStringLiteral("blocked"), blocked } }));
}

void CoreBloc::onCloseApp(CloseAppEvent, Out out)
{
    const bool asked = state().closeWindows;
    out(state().copyWith({ .closeWindows = true }));
    if (!asked)
        requestRoute(NavigationRequest::dialog(AppRoutes::closeAppDialog,
            { { QStringLiteral("coreBloc"), QVariant::fromValue<QObject *>(this) } }));
}

void CoreBloc::onCancelCloseApp(CancelCloseAppEvent, Out out)
{
    out(state().copyWith({ .closeWindows = false }));
    // "No" closes the dialog itself; a cancel from elsewhere (the lost-connection dialog's
    // close button) closes it here.
    requestRoute(NavigationRequest::close(AppRoutes::closeAppDialog));
}

void CoreBloc::onConfirmCloseApp(ConfirmCloseAppEvent, Out out)
{
    out(state().copyWith({ .confirmedCloseWindows = true }));
    closeWhenNoCallIsLeft();
}

void CoreBloc::closeWhenNoCallIsLeft()
{
    if (m_applicationClosed || !state().confirmedCloseWindows)
        return;
    if (m_c.voip && !m_c.voip->isClosed() && !m_c.voip->state().calls.isEmpty())
        return;
    m_applicationClosed = true;
    log.i(this, QStringLiteral("closing the application: confirmed and no call is left"));
    m_env.closeApplication();
}

} // namespace qv
