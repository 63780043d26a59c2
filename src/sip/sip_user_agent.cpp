/*
 * Supplies the default end-of-program hang-up for agents that do not override it, and turns the
 * SIP enums into log texts. The hang-up terminates each call, then awaits stop(). Each toLogString
 * passes its value and a table of names to one shared template.
 */
#include "sip/sip_user_agent.h"

namespace qv {

// The time bound is not used here, and the report keeps its defaults: no calls listed,
// registrationRemoved true.
QCoro::Task<SipHangUpReport> SipUserAgent::hangUpEverything(std::chrono::milliseconds)
{
    // An agent that cannot follow its requests on the wire ends its calls and stops.
    const QList<SipCall *> live = calls();
    // Walks its own copy of the list, so calls leaving the agent's list meanwhile do not disturb
    // the loop.
    for (SipCall *call : live)
        call->terminate();
    co_await stop();
    co_return SipHangUpReport {};
}

namespace {
template<std::size_t N> QString name(const char *type, int value, const char *const (&names)[N])
{
    // N is deduced from the table, so a value beyond its end or below zero gives "unknown".
    const char *text = value >= 0 && std::size_t(value) < N ? names[value] : "unknown";
    return QStringLiteral("%1.%2").arg(QLatin1String(type), QLatin1String(text));
}
} // namespace

QString toLogString(SipCallEvent value)
{
    // The value is the index, so the order must match the enum: confirmed is 4 and gives
    // "SipCallEvent.confirmed". An enumerator added in the middle needs its name at the same
    // place.
    static const char *const names[] = { "initiation", "connecting", "progress", "accepted", "confirmed",
        "ended", "failed", "muted", "unmuted", "hold", "unhold", "refer" };
    return name("SipCallEvent", int(value), names);
}

QString toLogString(SipRegistrationState value)
{
    static const char *const names[] = { "unregistered", "registered", "failed" };
    return name("SipRegistrationState", int(value), names);
}

QString toLogString(SipTransportState value)
{
    static const char *const names[] = { "connecting", "connected", "disconnected" };
    return name("SipTransportState", int(value), names);
}

QString toLogString(SipOriginator value)
{
    static const char *const names[] = { "local", "remote", "system" };
    return name("SipOriginator", int(value), names);
}

QString toLogString(SipCallDirection value)
{
    static const char *const names[] = { "incoming", "outgoing" };
    return name("SipCallDirection", int(value), names);
}

QString toLogString(SipSessionState value)
{
    static const char *const names[] = { "initial", "inviteSent", "inviteReceived", "progress", "answered",
        "confirmed", "ended", "failed" };
    return name("SipSessionState", int(value), names);
}

} // namespace qv
