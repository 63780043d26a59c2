// The main window: its size, the settings it shows, closing, and the version check.

#include "bloc/core/core_window.h"

#include "app/app_routes.h"
#include "repositories/settings_repository.h"
#include "repositories/small_repositories.h"
#include "services/helpers/timer_source.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace qv {

CoreWindow::CoreWindow(Collaborators collaborators, Host host)
    : m_c(std::move(collaborators))
    , m_host(std::move(host))
{
    // The checks read the members because both parameters have already been moved from. The
    // version repository, the telephony port and updateAppSize are left out of the test: the unit
    // works without them.
    if (!m_c.settings || !m_c.timers || !m_c.windowSize || !m_c.setupWindow || !m_c.closeApplication
        || !m_host.isComplete())
        throw std::invalid_argument("CoreWindow: the settings, clock and window are required");
}

// Defaulted here and not in the header, where TimerHandle is merely declared: the unique_ptr
// members need the complete type to delete their timers.
CoreWindow::~CoreWindow() = default;

QDateTime CoreWindow::now() const
{
    return QDateTime::fromMSecsSinceEpoch(m_c.timers->nowMs());
}

void CoreWindow::start()
{
    QPointer<CoreWindow> self(this);
    // Raises the check every 14400 s, which is four hours. The callback holds a QPointer because
    // it could run after the unit is destroyed, and it raises nothing once the host is closed.
    m_versionTimer = m_c.timers->periodic(versionCheckInterval, [self] {
        if (self && !self->m_host.isClosed())
            self->m_host.raise(CheckVersionEvent {});
    });
}

void CoreWindow::stop()
{
    m_resizeTimer.reset();
}

// --- Size and settings --------------------------------------------------------------------

void CoreWindow::resized()
{
    if (m_host.isClosed())
        return;
    // Without a size the settings and the state keep their last one, but the save below is still
    // scheduled.
    if (const std::optional<QSize> size = m_c.windowSize()) {
        if (m_c.updateAppSize)
            m_c.updateAppSize(*size);
        m_host.raise(CoreScreenSizeChangedEvent { *size });
    }
    QPointer<CoreWindow> self(this);
    // A further resize cancels the waiting save and starts the 300 s again, so a drag ends in one
    // save: resizes at 0 s and 100 s save at 400 s. The false keeps a successful save silent.
    if (m_resizeTimer)
        m_resizeTimer->cancel();
    m_resizeTimer = m_c.timers->singleShot(resizeSaveDelay, [self] {
        if (self && !self->m_host.isClosed())
            self->m_host.raise(CoreSaveSettingsToCloudEvent { false });
    });
}

bool CoreWindow::isResizeSavePending() const
{
    // The handle stays set after the timer has fired, so its presence alone does not mean that a
    // save is waiting.
    return m_resizeTimer && m_resizeTimer->isActive();
}

void CoreWindow::screenSizeChanged(CoreScreenSizeChangedEvent event, Out out)
{
    out(m_host.state().copyWith({ .screenSize = event.size }));
}

QCoro::Task<> CoreWindow::saveSettingsToCloud(CoreSaveSettingsToCloudEvent event, Out out)
{
    // Stays empty when the call throws, so an exception and an answer of false both take the
    // failure path at the end.
    std::optional<bool> answer;
    try {
        answer = co_await m_c.settings->saveSettingsToCloud();
    } catch (...) {
        m_host.reportFailure(QStringLiteral("_coreSaveSettingsToCloud"), std::current_exception());
    }
    if (out.isDone())
        co_return;
    if (answer == true) {
        if (event.showResult)
            Q_EMIT saveSettingsToCloudDone(true);
        co_return;
    }
    // A failure is signalled even when showResult is false; the flag mutes just the success.
    log.e(m_host.owner, QStringLiteral("_coreSaveSettingsToCloud: the settings were not saved"));
    Q_EMIT saveSettingsToCloudDone(false);
}

void CoreWindow::applyAppSettings(ApplyAppSettingsEvent, Out out)
{
    try {
        const ApplicationSettings settings = m_c.settings->getSettings().applicationSettings();
        // The window is set up before the language is emitted, so a throw while reading the
        // settings or in setupWindow leaves lang as it was.
        m_c.setupWindow(settings);
        out(m_host.state().copyWith({ .lang = settings.lang() }));
    } catch (...) {
        m_host.reportFailure(QStringLiteral("_applyAppSettingsHandler"), std::current_exception());
    }
}

// --- Version check ------------------------------------------------------------------------

QCoro::Task<> CoreWindow::checkVersion(CheckVersionEvent, Out out)
{
    co_await m_host.waitFor(versionCheckDelay);
    // isDone() is tested after both waits, because this run may have ended while it was suspended.
    if (out.isDone() || !m_c.version)
        co_return;
    // A failed call is logged where the service is called; it ends this run unnoticed.
    const QString answer = co_await m_c.version->checkVersion();
    if (out.isDone() || answer == QLatin1String("none"))
        co_return;
    std::optional<CoreState::NewVersionSeverity> severity = newVersionSeverityFromName(answer);
    // An answer that names no known severity counts as critical, so the agent sees the update
    // sheet instead of the answer being dropped.
    if (!severity) {
        log.e(m_host.owner, QStringLiteral("_checkVersionHandler: unknown severity %1").arg(answer));
        severity = CoreState::NewVersionSeverity::critical;
    }
    m_host.raise(NewerVersionIsAvailableEvent { *severity });
}

void CoreWindow::newerVersion(NewerVersionIsAvailableEvent event, Out out)
{
    // The effects add up with the severity: major gives the notification and the state change,
    // critical adds the sheet, and block also requests do-not-disturb and opens the sheet with
    // blocked set to true.
    if (event.severity != CoreState::NewVersionSeverity::none) {
        m_host.notify(QCoreApplication::translate("qv", "There is a newer version available for downloading"),
            QCoreApplication::translate("qv", "Newer version is available"), true);
        if (event.severity == CoreState::NewVersionSeverity::block)
            m_host.raise(UserSetAppStatusCoreEvent { AppStatus::dndStatus(), true });
    }
    out(m_host.state().copyWith({ .newVersionSeverity = event.severity, .lastCheckVersionTime = now() }));
    // Every check that finds this version critical or blocked shows the update sheet again
    // (one at a time); minor and major only show the banner.
    const bool blocked = event.severity == CoreState::NewVersionSeverity::block;
    if (blocked || event.severity == CoreState::NewVersionSeverity::critical)
        m_host.present(
            NavigationRequest::sheet(AppRoutes::updateSheet, { { QStringLiteral("blocked"), blocked } }));
}

// --- Closing ------------------------------------------------------------------------------

void CoreWindow::closeRequested()
{
    if (!m_host.isClosed())
        m_host.raise(CloseAppEvent {});
}

void CoreWindow::confirmClose()
{
    // The first call fixes the time and starts the timer; a repeated confirm keeps both, so it
    // cannot push back the 2000 ms limit. It does send the request to end the calls and the event
    // again.
    if (!m_closeConfirmedAtMs) {
        m_closeConfirmedAtMs = m_c.timers->nowMs();
        // A call that never leaves the list (its end not reported) holds the application no
        // longer than the bound.
        QPointer<CoreWindow> self(this);
        m_quitTimer = m_c.timers->singleShot(quitBound, [self] {
            if (!self || self->m_applicationClosed)
                return;
            // Set before the hang-up starts, so that closeWhenNoCallIsLeft returns early and does
            // not start a second one.
            self->m_applicationClosed = true;
            QStringList listed;
            if (const VoIPState *voip = self->m_c.voip.state()) {
                for (const ExtendedCall &call : voip->calls)
                    listed << call.callId();
            }
            log.w(self->m_host.owner,
                QStringLiteral("closing the application: calls still listed %1 ms after the close: %2")
                    .arg(quitBound.count())
                    .arg(listed.join(QStringLiteral(", "))));
            self->hangUpThenClose();
        });
    }
    m_c.voip.send(EndAllCallsVoIPEvent {});
    m_host.raise(ConfirmCloseAppEvent {});
}

void CoreWindow::closeApp(CloseAppEvent, Out out)
{
    // Read before the emit sets the flag. A second close request while the question is open finds
    // it true and does not present another dialog; cancelCloseApp clears it again.
    const bool asked = m_host.state().closeWindows;
    out(m_host.state().copyWith({ .closeWindows = true }));
    if (!asked)
        m_host.present(NavigationRequest::dialog(AppRoutes::closeAppDialog,
            { { QStringLiteral("coreBloc"), QVariant::fromValue<QObject *>(m_host.owner) } }));
}

void CoreWindow::cancelCloseApp(CancelCloseAppEvent, Out out)
{
    out(m_host.state().copyWith({ .closeWindows = false }));
    // "No" closes the dialog itself; a cancel from elsewhere (the lost-connection dialog's
    // close button) closes it here.
    m_host.present(NavigationRequest::close(AppRoutes::closeAppDialog));
}

void CoreWindow::confirmCloseApp(ConfirmCloseAppEvent, Out out)
{
    // The emit must come first, because closeWhenNoCallIsLeft reads confirmedCloseWindows from the
    // state. With no call listed, closing starts right here.
    out(m_host.state().copyWith({ .confirmedCloseWindows = true }));
    closeWhenNoCallIsLeft();
}

void CoreWindow::quitWithoutAsking()
{
    // Does nothing if a confirmed close is already running, since that one has its own time limit.
    if (m_applicationClosed || m_closeConfirmedAtMs)
        return;
    log.i(m_host.owner,
        QStringLiteral("quitting on a termination signal: the calls are ended, nobody is asked"));
    confirmClose();
}

void CoreWindow::closeWhenNoCallIsLeft()
{
    if (m_applicationClosed || !m_host.state().confirmedCloseWindows)
        return;
    // Telephony that is not open counts as having no call; testing isOpen() first also keeps
    // state() from being dereferenced then.
    if (m_c.voip.isOpen() && !m_c.voip.state()->calls.isEmpty())
        return;
    m_applicationClosed = true;
    m_quitTimer.reset();
    log.i(m_host.owner, QStringLiteral("closing the application: confirmed and no call is left"));
    hangUpThenClose();
}

QCoro::Task<> CoreWindow::hangUpThenClose()
{
    // The hang-up gets what remains of the limit: with 500 ms gone since the confirmation, 1500 ms
    // are left. When the quit timer has fired, 2000 ms or more have passed, and the max() turns a
    // negative rest into 0.
    const qint64 since = m_closeConfirmedAtMs ? m_c.timers->nowMs() - *m_closeConfirmedAtMs : 0;
    const std::chrono::milliseconds bound
        = std::max(quitBound - std::chrono::milliseconds(since), std::chrono::milliseconds(0));
    // Kept apart from this unit: the application ends even if the unit goes meanwhile.
    const std::function<void()> closeApplication = m_c.closeApplication;
    const LogWho owner(m_host.owner);
    const SipHangUpReport report = co_await m_c.voip.hangUpEverything(bound);
    for (const QString &call : report.callsNotEnded)
        log.w(owner, QStringLiteral("closing the application: a call could not be ended: ") + call);
    if (!report.registrationRemoved)
        log.w(owner, QStringLiteral("closing the application: the registration could not be removed"));
    if (report.callsNotEnded.isEmpty() && report.registrationRemoved)
        log.i(owner, QStringLiteral("closing the application: every call is ended on the wire"));
    closeApplication();
}

} // namespace qv
