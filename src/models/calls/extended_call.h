#pragma once

// One SIP call as the application tracks it while it runs.

#include "models/crm/crm_call_data.h"
#include "models/enum_names.h"
#include "models/value_producer.h"

#include <QString>

#include <optional>

namespace qv {

/// The state of a tracked call. init and connecting: being set up; progress: talking;
/// ended, declined and busy: finished.
enum class ExtendedCallStatuses { init, connecting, progress, ended, declined, busy };

template<> struct EnumNames<ExtendedCallStatuses>
{
    static constexpr const char *type = "ExtendedCallStatuses";
    static constexpr std::array<const char *, 6> names { "init", "connecting", "progress", "ended",
        "declined", "busy" };
};

/// The kind of a tracked call; deepLinkSpy is a listen-in call requested through a link.
enum class ExtendedCallTypes { powerDialer, incoming, outgoing, deepLinkSpy };

template<> struct EnumNames<ExtendedCallTypes>
{
    static constexpr const char *type = "ExtendedCallTypes";
    static constexpr std::array<const char *, 4> names { "powerDialer", "incoming", "outgoing",
        "deepLinkSpy" };
};

/**
 * @brief One call as the telephony controller tracks it: state, kind, identifiers, numbers,
 * timing and what is known about the other party.
 *
 * The record names the user agent's call by its SIP Call-ID (the controller holds the live
 * call) and carries what the call's state tells of it: held here, held by the far end,
 * microphone off; a change of those is a new record, like any other change.
 * Changed only through copyWith; the kind, both ids and the SIP Call-ID never change. Not
 * stored or sent as JSON.
 */
class ExtendedCall
{
public:
    struct Fields
    {
        ExtendedCallStatuses extendedStatus = ExtendedCallStatuses::progress;
        ExtendedCallTypes type = ExtendedCallTypes::incoming;
        QString callId; ///< "X-Uniqueid", else the SIP Call-ID; the key of the call
        QString localId; ///< random UUID made with the record
        QString number;
        QString from; ///< calling number reported for the call; "" until reported
        QString to; ///< dialled number from "Diversion"; "" until known
        std::optional<QString> clientId;
        QString sipCallId; ///< the SIP Call-ID of the user agent's call ("" when none)
        bool onHold = false; ///< held by this side
        bool remoteHold = false; ///< held by the far end
        bool muted = false; ///< the microphone is off
        qint64 callStart = 0; ///< ms since the epoch; reset when the conversation starts
        std::optional<QString> clientName;
        std::optional<QString> organizations;
        std::optional<qint64> contactId;
        std::optional<CRMCallData> crmCallData;
        std::optional<QString> forwardingScheme;
    };

    /// copyWith inputs: plain values keep the field when omitted; producers replace it with
    /// their answer (none clears) and keep it when omitted.
    struct Changes
    {
        std::optional<ExtendedCallStatuses> extendedStatus {};
        std::optional<QString> number {};
        std::optional<QString> from {};
        std::optional<QString> to {};
        std::optional<qint64> callStart {};
        std::optional<bool> onHold {};
        std::optional<bool> remoteHold {};
        std::optional<bool> muted {};
        Clearable<QString> clientId {};
        Clearable<QString> clientName {};
        Clearable<QString> organizations {};
        Clearable<qint64> contactId {};
        Clearable<CRMCallData> crmCallData {};
        Clearable<QString> forwardingScheme {};
    };

    explicit ExtendedCall(Fields fields);

    /// A new record for a new SIP call: status progress, a fresh local UUID, callStart now,
    /// from and to "", every nullable field none.
    static ExtendedCall create(const QString &sipCallId, const QString &callId, ExtendedCallTypes type,
        const QString &number, qint64 nowMs = currentMs());

    ExtendedCall copyWith(const Changes &changes) const;

    ExtendedCallStatuses extendedStatus() const { return m_f.extendedStatus; }
    ExtendedCallTypes type() const { return m_f.type; }
    const QString &callId() const { return m_f.callId; }
    const QString &localId() const { return m_f.localId; }
    const QString &number() const { return m_f.number; }
    const QString &from() const { return m_f.from; }
    const QString &to() const { return m_f.to; }
    const std::optional<QString> &clientId() const { return m_f.clientId; }
    const QString &sipCallId() const { return m_f.sipCallId; }
    bool isOnHold() const { return m_f.onHold; }
    bool isRemoteHold() const { return m_f.remoteHold; }
    bool isMuted() const { return m_f.muted; }
    qint64 callStart() const { return m_f.callStart; }
    const std::optional<QString> &clientName() const { return m_f.clientName; }
    const std::optional<QString> &organizations() const { return m_f.organizations; }
    const std::optional<qint64> &contactId() const { return m_f.contactId; }
    const std::optional<CRMCallData> &crmCallData() const { return m_f.crmCallData; }
    const std::optional<QString> &forwardingScheme() const { return m_f.forwardingScheme; }

    bool isSettingUp() const;
    bool isTalking() const { return m_f.extendedStatus == ExtendedCallStatuses::progress; }
    bool isFinished() const;
    /// False only for listen-in calls.
    bool isNotSpyType() const { return m_f.type != ExtendedCallTypes::deepLinkSpy; }

    /// The whole seconds since callStart (rounded, halves away from zero; 0 when callStart
    /// is 0), formatted for display.
    QString duration(qint64 nowMs = currentMs()) const;
    static qint64 elapsedSeconds(qint64 callStart, qint64 nowMs);
    /// The display name: clientName, else the CRM client's name, else `number`; formatted.
    QString getName(const QString &number) const;
    /// The CRM organisation names when there are any, else `organizations`.
    std::optional<QString> getOrganizations() const;

    /// For log lines.
    QString toString() const;

    bool operator==(const ExtendedCall &other) const;

    static qint64 currentMs();

private:
    Fields m_f;
};

/// "" for none; the duration while talking or ended; else the translated "Waiting",
/// " ... : " and the duration.
QString getDurationText(const ExtendedCall *call, qint64 nowMs = ExtendedCall::currentMs());
/// "" for none; the status name in title case, with init shown as "Connecting".
QString getExtendedStatusText(const ExtendedCall *call);

} // namespace qv
