// The two system-wide call hotkeys: answer the ringing call, or reject it or end the call.

#include "bloc/core/core_call_hotkeys.h"

#include "bloc/core/core_environment.h"

#include <QCoreApplication>
#include <QPointer>

#include <stdexcept>

namespace qv {

namespace {

// Decides for both hotkeys which calls they may act on; any status outside these three is refused
// by default.
bool isBeingSetUp(const ExtendedCall &call)
{
    switch (call.extendedStatus()) {
    case ExtendedCallStatuses::init:
    case ExtendedCallStatuses::connecting:
    case ExtendedCallStatuses::progress:
        return true;
    default:
        return false;
    }
}

/// The first incoming call still ringing, in the order the calls were reported.
std::optional<ExtendedCall> ringingIncomingCall(const CallList &calls)
{
    // The list order settles which call is taken when several ring: for ringing B, then C, both
    // hotkeys act on B.
    for (const ExtendedCall &call : calls) {
        if (call.type() == ExtendedCallTypes::incoming && isBeingSetUp(call))
            return call;
    }
    return std::nullopt;
}

} // namespace

CoreCallHotkeys::CoreCallHotkeys(CoreHotkeys *hotkeys, VoIPPort voip, Host host)
    : m_hotkeys(hotkeys)
    , m_voip(voip)
    , m_host(std::move(host))
{
    // `host` has been moved from by now, so the member is checked. Refusing an incomplete host
    // here lets the other methods call its functions without testing them.
    if (!m_host.isComplete())
        throw std::invalid_argument("CoreCallHotkeys: the controller must be complete");
}

// Also serves as the null check for m_hotkeys, so it must come before any use of that pointer.
bool CoreCallHotkeys::isSupported() const
{
    return m_hotkeys && m_hotkeys->isSupported();
}

void CoreCallHotkeys::start()
{
    if (!isSupported())
        return;
    // The callbacks are handed over to m_hotkeys and may be called after this object is gone; the
    // QPointer then reads null and the key press does nothing.
    QPointer<CoreCallHotkeys> self(this);
    std::function<void()> pickup = [self] {
        if (self)
            self->pickup();
    };
    std::function<void()> declineEnd = [self] {
        if (self)
            self->declineOrEnd();
    };
    // Registration runs detached, so start() returns without waiting for it to finish.
    m_host.runDetached(m_hotkeys->initialize(std::move(pickup), std::move(declineEnd)),
        QStringLiteral("hotkeys initialize"));
}

void CoreCallHotkeys::stop()
{
    if (isSupported())
        m_host.runDetached(m_hotkeys->unregisterAll(), QStringLiteral("hotkeys unregisterAll"));
}

// Touches no state, so the emitter goes unused. A failure is reported to the host and ends there,
// and the event's task completes normally.
QCoro::Task<> CoreCallHotkeys::reRegister(CoreReRegisterHotkeysEvent, Out out)
{
    // Before initialize() has taken effect there is nothing to register again, so a settings
    // change at that point is ignored.
    if (!isSupported() || !m_hotkeys->isInitialized())
        co_return;
    try {
        co_await m_hotkeys->reRegisterHotkeys();
    } catch (...) {
        m_host.reportFailure(QStringLiteral("_coreReRegisterHotkeysEvent"), std::current_exception());
    }
    Q_UNUSED(out)
}

void CoreCallHotkeys::pickup()
{
    log.i(m_host.owner, QStringLiteral("_handleCallPickupHotkey"));
    if (!m_voip.isOpen()) {
        log.w(m_host.owner, QStringLiteral("_handleCallPickupHotkey: VoIPBloc is closed"));
        return;
    }
    // state() returns a pointer that is dereferenced directly; the isOpen() check above must stay
    // in front of it.
    const VoIPState &voip = *m_voip.state();
    if (voip.callingCalls.isEmpty()) {
        log.i(m_host.owner, QStringLiteral("_handleCallPickupHotkey: no incoming calls"));
        return;
    }
    // The list can hold calls and still give no match, for instance when they are all outgoing;
    // that case gets its own log line.
    const std::optional<ExtendedCall> call = ringingIncomingCall(voip.callingCalls);
    if (!call) {
        log.i(m_host.owner,
            QStringLiteral("_handleCallPickupHotkey: no active incoming call found in callingCalls"));
        return;
    }
    log.i(m_host.owner, QStringLiteral("_handleCallPickupHotkey: accepting call ") + call->callId());
    m_voip.send(AcceptCallControlVoIPEvent { call->callId(), true });
    // Emitted as soon as the request is sent, so the message does not prove that the call was
    // connected.
    Q_EMIT hotkeyAction(QCoreApplication::translate("qv", "Call answered"));
}

void CoreCallHotkeys::declineOrEnd()
{
    log.i(m_host.owner, QStringLiteral("_handleCallDeclineEndHotkey"));
    if (!m_voip.isOpen()) {
        log.w(m_host.owner, QStringLiteral("_handleCallDeclineEndHotkey: VoIPBloc is closed"));
        return;
    }
    const VoIPState &voip = *m_voip.state();
    // Looked for before the active call, so a press during a second incoming call rejects that one
    // and returns, leaving the active call untouched.
    if (const std::optional<ExtendedCall> ringing = ringingIncomingCall(voip.callingCalls)) {
        log.i(
            m_host.owner, QStringLiteral("_handleCallDeclineEndHotkey: declining call ") + ringing->callId());
        m_voip.send(DeclineCallControlVoIPEvent { ringing->callId(), true });
        Q_EMIT hotkeyAction(QCoreApplication::translate("qv", "Call ended"));
        return;
    }
    // Reached only when nothing rings. The direction of the call is not tested, so an outgoing
    // call that is still connecting is ended too.
    if (voip.activeCall && isBeingSetUp(*voip.activeCall)) {
        log.i(m_host.owner,
            QStringLiteral("_handleCallDeclineEndHotkey: ending call ") + voip.activeCall->callId());
        m_voip.send(EndCallControlVoIPEvent { voip.activeCall->callId(), false });
        Q_EMIT hotkeyAction(QCoreApplication::translate("qv", "Call ended"));
        return;
    }
    log.i(m_host.owner, QStringLiteral("_handleCallDeclineEndHotkey: no incoming or active calls"));
}

} // namespace qv
