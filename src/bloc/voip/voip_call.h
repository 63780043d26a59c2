#pragma once

#include "models/calls/extended_call.h"

#include <QObject>
#include <QString>
#include <QtQmlIntegration>

#include <optional>

namespace qv {

/**
 * @brief One call as the call bars and the call page read it: ids, status, type, who is on
 * the line, the running time and the hold and mute flags (colours are the view's business).
 *
 * A value made from the state's record and the state's clock time; a default one stands
 * for "no call" (`valid` false).
 */
struct VoIPCall
{
    Q_GADGET
    QML_VALUE_TYPE(voipCall)
    Q_PROPERTY(bool valid READ valid CONSTANT)
    /// The key of the call in the state ("X-Uniqueid", else the SIP Call-ID).
    Q_PROPERTY(QString callId READ callId CONSTANT)
    /// A random id of the record, unique for the run.
    Q_PROPERTY(QString localId READ localId CONSTANT)
    Q_PROPERTY(qv::VoIPCall::Status status READ status CONSTANT)
    Q_PROPERTY(qv::VoIPCall::Type type READ type CONSTANT)
    /// "Connecting", "Progress", "Ended" ... (not translated; init reads "Connecting").
    Q_PROPERTY(QString statusText READ statusText CONSTANT)
    Q_PROPERTY(QString number READ number CONSTANT)
    /// The client's name, else the CRM client's name, else the number; formatted for display.
    Q_PROPERTY(QString name READ name CONSTANT)
    /// The organisation names joined by ", " ("" when none).
    Q_PROPERTY(QString organizations READ organizations CONSTANT)
    Q_PROPERTY(QString clientId READ clientId CONSTANT)
    Q_PROPERTY(QString from READ from CONSTANT)
    Q_PROPERTY(QString to READ to CONSTANT)
    Q_PROPERTY(QString forwardingScheme READ forwardingScheme CONSTANT)
    /// The running time at the state's last clock tick ("Waiting ... : " before the answer).
    Q_PROPERTY(QString timerText READ timerText CONSTANT)
    /// Milliseconds since the epoch when the conversation (or the set-up) started.
    Q_PROPERTY(double callStart READ callStart CONSTANT)
    Q_PROPERTY(bool onHold READ onHold CONSTANT)
    Q_PROPERTY(bool remoteHold READ remoteHold CONSTANT)
    Q_PROPERTY(bool muted READ muted CONSTANT)
    /// A listen-in call (the call page shows no controls for it).
    Q_PROPERTY(bool isSpy READ isSpy CONSTANT)

public:
    // QML reads capitalised enumeration keys only (VoIPCall.Progress): each key has a
    // capitalised twin of the same value.

    /// The call's status (ExtendedCallStatuses).
    enum class Status {
        init,
        connecting,
        progress,
        ended,
        declined,
        busy,
        Init = init,
        Connecting = connecting,
        Progress = progress,
        Ended = ended,
        Declined = declined,
        Busy = busy
    };
    Q_ENUM(Status)
    /// The call's type (ExtendedCallTypes).
    enum class Type {
        powerDialer,
        incoming,
        outgoing,
        deepLinkSpy,
        PowerDialer = powerDialer,
        Incoming = incoming,
        Outgoing = outgoing,
        DeepLinkSpy = deepLinkSpy
    };
    Q_ENUM(Type)

    VoIPCall() = default;
    VoIPCall(ExtendedCall call, qint64 sessionTimeMs)
        : m_call(std::move(call))
        , m_sessionTime(sessionTimeMs)
    { }

    static Status toStatus(ExtendedCallStatuses status) { return Status(int(status)); }
    static Type toType(ExtendedCallTypes type) { return Type(int(type)); }

    bool valid() const { return m_call.has_value(); }
    const std::optional<ExtendedCall> &call() const { return m_call; }
    QString callId() const { return m_call ? m_call->callId() : QString(); }
    QString localId() const { return m_call ? m_call->localId() : QString(); }
    Status status() const { return m_call ? toStatus(m_call->extendedStatus()) : Status::init; }
    Type type() const { return m_call ? toType(m_call->type()) : Type::outgoing; }
    QString statusText() const { return m_call ? getExtendedStatusText(&*m_call) : QString(); }
    QString number() const { return m_call ? m_call->number() : QString(); }
    QString name() const { return m_call ? m_call->getName(m_call->number()) : QString(); }
    QString organizations() const
    {
        return m_call ? m_call->getOrganizations().value_or(QString()) : QString();
    }
    QString clientId() const { return m_call ? m_call->clientId().value_or(QString()) : QString(); }
    QString from() const { return m_call ? m_call->from() : QString(); }
    QString to() const { return m_call ? m_call->to() : QString(); }
    QString forwardingScheme() const
    {
        return m_call ? m_call->forwardingScheme().value_or(QString()) : QString();
    }
    QString timerText() const { return m_call ? getDurationText(&*m_call, m_sessionTime) : QString(); }
    double callStart() const { return m_call ? double(m_call->callStart()) : 0.0; }
    bool onHold() const { return m_call && m_call->isOnHold(); }
    bool remoteHold() const { return m_call && m_call->isRemoteHold(); }
    bool muted() const { return m_call && m_call->isMuted(); }
    bool isSpy() const { return m_call && !m_call->isNotSpyType(); }

    bool operator==(const VoIPCall &other) const = default;

private:
    std::optional<ExtendedCall> m_call;
    qint64 m_sessionTime = 0;
};

/// The enumerations of a call as QML reaches them: `VoIPCall.Progress`, `VoIPCall.Incoming`.
namespace VoIPCallEnums {
Q_NAMESPACE
QML_NAMED_ELEMENT(VoIPCall)
QML_NAMESPACE_EXTENDED(qv::VoIPCall)
} // namespace VoIPCallEnums

} // namespace qv
