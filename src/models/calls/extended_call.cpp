/*
 * Builds call records, derives changed copies and turns their fields into display text. A record
 * begins in create, and each later state comes from copyWith, which copies all fields and lays the
 * given changes over them, leaving the earlier record as it was. Elapsed time is not stored: it is
 * worked out from callStart and the passed current time, so a running display has to ask again to
 * advance. The two free functions accept a null call and then give empty text.
 */
#include "models/calls/extended_call.h"

#include "services/helpers/transformer_helper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUuid>

#include <cmath>

namespace qv {

ExtendedCall::ExtendedCall(Fields fields)
    : m_f(std::move(fields))
{ }

qint64 ExtendedCall::currentMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

ExtendedCall ExtendedCall::create(const QString &sipCallId, const QString &callId, ExtendedCallTypes type,
    const QString &number, qint64 nowMs)
{
    Fields f;
    // A new record counts as talking at once; a caller that still has to set the call up must
    // change the status through copyWith.
    f.extendedStatus = ExtendedCallStatuses::progress;
    f.type = type;
    f.callId = callId;
    f.localId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    f.number = number;
    f.sipCallId = sipCallId;
    f.callStart = nowMs;
    return ExtendedCall(std::move(f));
}

ExtendedCall ExtendedCall::copyWith(const Changes &c) const
{
    Fields f = m_f;
    // Testing the optional, not its value, lets a change to false, 0 or "" take effect; testing
    // the value would make it impossible to end a hold or unmute.
    if (c.extendedStatus)
        f.extendedStatus = *c.extendedStatus;
    if (c.number)
        f.number = *c.number;
    if (c.from)
        f.from = *c.from;
    if (c.to)
        f.to = *c.to;
    if (c.callStart)
        f.callStart = *c.callStart;
    if (c.onHold)
        f.onHold = *c.onHold;
    if (c.remoteHold)
        f.remoteHold = *c.remoteHold;
    if (c.muted)
        f.muted = *c.muted;
    // From here on the fields are nullable, so keeping a value and clearing it must be told apart;
    // a plain optional could not express both.
    f.clientId = produceOr(c.clientId, f.clientId);
    f.clientName = produceOr(c.clientName, f.clientName);
    f.organizations = produceOr(c.organizations, f.organizations);
    f.contactId = produceOr(c.contactId, f.contactId);
    f.crmCallData = produceOr(c.crmCallData, f.crmCallData);
    f.forwardingScheme = produceOr(c.forwardingScheme, f.forwardingScheme);
    return ExtendedCall(std::move(f));
}

bool ExtendedCall::isSettingUp() const
{
    return m_f.extendedStatus == ExtendedCallStatuses::init
        || m_f.extendedStatus == ExtendedCallStatuses::connecting;
}

bool ExtendedCall::isFinished() const
{
    return m_f.extendedStatus == ExtendedCallStatuses::ended
        || m_f.extendedStatus == ExtendedCallStatuses::declined
        || m_f.extendedStatus == ExtendedCallStatuses::busy;
}

qint64 ExtendedCall::elapsedSeconds(qint64 callStart, qint64 nowMs)
{
    // 0 marks a start that is not set; without this check the result would be the time since 1970.
    if (callStart == 0)
        return 0;
    // Rounds to the nearest second: 1499 ms gives 1 and 1500 ms gives 2. A start later than nowMs
    // gives a negative count.
    return std::llround(double(nowMs - callStart) / 1000.0);
}

QString ExtendedCall::duration(qint64 nowMs) const
{
    return TransformerHelper::prettyDurationTransformer(elapsedSeconds(m_f.callStart, nowMs));
}

QString ExtendedCall::getName(const QString &number) const
{
    std::optional<QString> name = m_f.clientName;
    // Only a missing clientName leads to the CRM data; one that is present but empty is kept and
    // also blocks the fallback to the number.
    if (!name && m_f.crmCallData)
        name = m_f.crmCallData->getClientName();
    return TransformerHelper::prettyDirectionTransformer(name.value_or(number));
}

std::optional<QString> ExtendedCall::getOrganizations() const
{
    if (m_f.crmCallData) {
        QString names = m_f.crmCallData->getOrganizationsNames();
        // Empty CRM names count as none, so the record's own organizations still show.
        if (!names.isEmpty())
            return names;
    }
    return m_f.organizations;
}

QString ExtendedCall::toString() const
{
    return QStringLiteral("ExtendedCall(%1, %2, %3, %4)")
        .arg(m_f.callId, enumLogText(m_f.type), enumLogText(m_f.extendedStatus), m_f.number);
}

bool ExtendedCall::operator==(const ExtendedCall &o) const
{
    // localId takes part, so two records made by separate create calls with the same arguments
    // differ, while a copy without changes equals its source.
    return m_f.extendedStatus == o.m_f.extendedStatus && m_f.type == o.m_f.type && m_f.callId == o.m_f.callId
        && m_f.localId == o.m_f.localId && m_f.number == o.m_f.number && m_f.from == o.m_f.from
        && m_f.to == o.m_f.to && m_f.clientId == o.m_f.clientId && m_f.sipCallId == o.m_f.sipCallId
        && m_f.onHold == o.m_f.onHold && m_f.remoteHold == o.m_f.remoteHold && m_f.muted == o.m_f.muted
        && m_f.callStart == o.m_f.callStart && m_f.clientName == o.m_f.clientName
        && m_f.organizations == o.m_f.organizations && m_f.contactId == o.m_f.contactId
        && m_f.crmCallData == o.m_f.crmCallData && m_f.forwardingScheme == o.m_f.forwardingScheme;
}

QString getDurationText(const ExtendedCall *call, qint64 nowMs)
{
    if (!call)
        return QString();
    const QString duration = call->duration(nowMs);
    if (call->extendedStatus() == ExtendedCallStatuses::progress
        || call->extendedStatus() == ExtendedCallStatuses::ended)
        return duration;
    return QCoreApplication::translate("qv", "Waiting") + QStringLiteral(" ... : ") + duration;
}

QString getExtendedStatusText(const ExtendedCall *call)
{
    if (!call)
        return QString();
    if (call->extendedStatus() == ExtendedCallStatuses::init)
        return QStringLiteral("Connecting");
    const QString name = enumName(call->extendedStatus());
    // Only the first letter ends up upper case: busy becomes "Busy".
    return name.left(1).toUpper() + name.mid(1).toLower();
}

} // namespace qv
