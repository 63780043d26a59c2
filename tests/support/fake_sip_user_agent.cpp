/*
 * Plays a SIP user agent and its calls in memory, with no network behind them. Operations on a
 * call pass through check(), which announces them and may throw, then record what was asked and
 * change the call's flags. Reports leave through emitReport(), and adopt() ties each call to the
 * agent so that they come out again as callStateChanged. The agent owns its calls as their parent
 * but tracks them through guarded pointers, because a test may delete one early.
 */
#include "support/fake_sip_user_agent.h"

#include "sip/sip_header_check.h"

namespace qv {

FakeSipCall::FakeSipCall(Data data, QObject *parent)
    : SipCall(parent)
    , m_data(std::move(data))
{
    // The starting state follows from the direction, so the direction must be final before the
    // call is constructed.
    m_state = m_data.direction == SipCallDirection::incoming ? SipSessionState::inviteReceived
                                                             : SipSessionState::inviteSent;
}

std::optional<QString> FakeSipCall::initialHeader(const QByteArray &name) const
{
    for (const auto &header : m_data.headers) {
        // Names match without regard to case and the first match wins; a header that is present
        // but empty still differs from nullopt.
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(header.second);
    }
    return std::nullopt;
}

void FakeSipCall::check(const QString &operation)
{
    // The signal goes out before the throw, so a failing operation is still announced, though its
    // counters and flags stay as they were.
    Q_EMIT operationCalled(operation);
    if (m_failing.contains(operation))
        throw std::runtime_error(QStringLiteral("FakeSipCall: %1 failed").arg(operation).toStdString());
}

QCoro::Task<> FakeSipCall::answer(SipCallOptions options)
{
    // Inside a coroutine the throw is kept in the task and reaches whoever awaits it; terminate(),
    // mute() and the other plain methods throw straight at the caller.
    check(QStringLiteral("answer"));
    ++answerCount;
    lastAnswerOptions = std::move(options);
    // Only the state moves here: no accepted or confirmed report follows until the test sends one.
    m_state = SipSessionState::answered;
    co_return;
}

void FakeSipCall::terminate(int statusCode)
{
    check(QStringLiteral("terminate"));
    // Neither the state nor a report follows; the test ends the call with emitReport().
    terminations << statusCode;
}

QCoro::Task<> FakeSipCall::hold()
{
    check(QStringLiteral("hold"));
    ++holdCount;
    // The flag is set before the report, so a slot that asks isOnHold() sees the new value.
    m_onHold = true;
    emitReport(SipCallEvent::hold, 0, SipOriginator::local);
    co_return;
}

QCoro::Task<> FakeSipCall::unhold()
{
    check(QStringLiteral("unhold"));
    ++unholdCount;
    m_onHold = false;
    emitReport(SipCallEvent::unhold, 0, SipOriginator::local);
    co_return;
}

void FakeSipCall::mute()
{
    check(QStringLiteral("mute"));
    ++muteCount;
    m_muted = true;
    emitReport(SipCallEvent::muted, 0, SipOriginator::local);
}

void FakeSipCall::unmute()
{
    check(QStringLiteral("unmute"));
    ++unmuteCount;
    m_muted = false;
    emitReport(SipCallEvent::unmuted, 0, SipOriginator::local);
}

bool FakeSipCall::sendDtmf(const QString &tones)
{
    check(QStringLiteral("dtmf"));
    dtmfSent << tones;
    return true;
}

SipReferSubscription *FakeSipCall::refer(
    const QString &target, std::optional<SipReplaces> replaces, SipHeaderList extraHeaders)
{
    check(QStringLiteral("refer"));
    // Headers are checked ahead of the refusal, so a bad one shows even after refuseRefer().
    for (const auto &header : extraHeaders)
        requireSafeHeader(header.first, header.second);
    if (m_referRefused)
        return nullptr;
    // The call is the parent, so the subscription dies with it and the guarded pointer in `refers`
    // turns null.
    auto *subscription = new SipReferSubscription(this);
    refers.push_back(Refer { target, std::move(replaces), std::move(extraHeaders), subscription });
    return subscription;
}

void FakeSipCall::emitReport(
    SipCallEvent event, int statusCode, SipOriginator originator, const QString &reason)
{
    // The state moves before the signal, so receivers read the new one. Events outside these
    // cases, such as hold or muted, leave it alone.
    switch (event) {
    case SipCallEvent::progress:
        // An incoming call stays in inviteReceived on progress.
        if (m_data.direction == SipCallDirection::outgoing)
            m_state = SipSessionState::progress;
        break;
    case SipCallEvent::accepted:
        m_state = SipSessionState::answered;
        break;
    case SipCallEvent::confirmed:
        m_state = SipSessionState::confirmed;
        break;
    case SipCallEvent::ended:
        m_state = SipSessionState::ended;
        break;
    case SipCallEvent::failed:
        m_state = SipSessionState::failed;
        break;
    default:
        break;
    }
    Q_EMIT report(SipCallReport { event, SipCause { statusCode, reason, originator } });
}

void FakeSipCall::simulateRefer(const SipIncomingRefer &refer)
{
    // A receiver of referReceived may delete this call, and the guard then stops the second
    // report.
    QPointer<FakeSipCall> self(this);
    Q_EMIT referReceived(refer);
    if (self)
        emitReport(SipCallEvent::refer, refer.statusCode, SipOriginator::remote, refer.target);
}

FakeSipUserAgent::~FakeSipUserAgent()
{
    // Deleting a child also detaches it from its parent, so QObject does not delete it again;
    // calls already gone are null here, which delete accepts.
    for (auto &call : m_calls)
        delete call.data();
}

void FakeSipUserAgent::start(SipUserAgentSettings value)
{
    ++startCount;
    settings = std::move(value);
    m_started = true;
}

QCoro::Task<> FakeSipUserAgent::stop()
{
    ++stopCount;
    // Stopping a registered agent therefore raises unregisterCount as well as stopCount. No
    // transport or registration signal is sent.
    if (m_registered)
        co_await unregister();
    m_started = false;
    m_connected = false;
}

QCoro::Task<> FakeSipUserAgent::unregister()
{
    ++unregisterCount;
    m_registered = false;
    co_return;
}

SipCall *FakeSipUserAgent::call(const QString &target, SipCallOptions options)
{
    if (!m_started)
        throw std::logic_error("FakeSipUserAgent: not started");
    // The checks come first, so one that throws leaves no placed call and uses up no call number.
    for (const auto &header : options.extraHeaders)
        requireSafeHeader(header.first, header.second);
    requireSafeHeader("target", target.toUtf8());
    FakeSipCall::Data data;
    data.callId = QStringLiteral("fake-call-%1").arg(m_nextCall++);
    data.direction = SipCallDirection::outgoing;
    data.remoteUri
        = target.startsWith(QLatin1String("sip:")) ? target : QStringLiteral("sip:%1@127.0.0.1").arg(target);
    data.remoteUser
        = target.startsWith(QLatin1String("sip:")) ? target.mid(4).section(QLatin1Char('@'), 0, 0) : target;
    // Copied here because the options themselves are moved into the record below.
    data.headers = options.extraHeaders;
    auto *call = adopt(new FakeSipCall(std::move(data), this));
    placedCalls.push_back(PlacedCall { target, std::move(options), call });
    // Sent once the call is adopted and recorded, so a receiver finds it in placedCalls, though
    // call() has not returned yet.
    call->emitReport(SipCallEvent::initiation, 0, SipOriginator::local);
    return call;
}

QCoro::Task<int> FakeSipUserAgent::sendMessage(QString target, QByteArray contentType, QByteArray body)
{
    sentMessages.push_back(SentMessage { std::move(target), std::move(contentType), std::move(body) });
    co_return m_messageStatus;
}

QList<SipCall *> FakeSipUserAgent::calls() const
{
    QList<SipCall *> result;
    for (const auto &call : m_calls) {
        // Calls deleted elsewhere leave null entries, which are passed over.
        if (call)
            result << call.data();
    }
    return result;
}

void FakeSipUserAgent::emitTransport(SipTransportState state, bool closedByUs, const QString &reason)
{
    // Any state but connected clears the flag, and it is set before the signal.
    m_connected = state == SipTransportState::connected;
    Q_EMIT transportStateChanged(SipTransportReport { state, closedByUs, reason });
}

void FakeSipUserAgent::emitRegistration(SipRegistrationState state, int statusCode, const QString &reason)
{
    m_registered = state == SipRegistrationState::registered;
    Q_EMIT registrationStateChanged(SipRegistrationReport { state, statusCode, reason });
}

FakeSipCall *FakeSipUserAgent::simulateIncomingCallFrom(const QString &callId, const QString &user)
{
    FakeSipCall::Data data;
    data.callId = callId;
    data.remoteUser = user;
    data.remoteUri = QStringLiteral("sip:%1@127.0.0.1").arg(user);
    return simulateIncomingCall(std::move(data));
}

void FakeSipUserAgent::simulateLineUp()
{
    emitTransport(SipTransportState::connected);
    emitRegistration(SipRegistrationState::registered, 200);
}

FakeSipCall *FakeSipUserAgent::simulateIncomingCall(FakeSipCall::Data data)
{
    // Overrides whatever direction the caller filled in.
    data.direction = SipCallDirection::incoming;
    auto *call = adopt(new FakeSipCall(std::move(data), this));
    call->emitReport(SipCallEvent::initiation, 0, SipOriginator::remote);
    return call;
}

void FakeSipUserAgent::simulateMessage(const SipIncomingMessage &message)
{
    Q_EMIT newMessage(message);
}

void FakeSipUserAgent::removeCall(FakeSipCall *call)
{
    // `call` must not be null. It leaves the list at once, but deletion waits for the event loop,
    // so a slot handling the call's own report can do this.
    m_calls.removeAll(QPointer<FakeSipCall>(call));
    call->deleteLater();
}

FakeSipCall *FakeSipUserAgent::adopt(FakeSipCall *call)
{
    m_calls << call;
    // Connected before any report is sent, or the agent's listeners would miss the initiation.
    connect(call, &SipCall::report, this,
        [this, call](const SipCallReport &report) { Q_EMIT callStateChanged(call, report); });
    return call;
}

} // namespace qv
