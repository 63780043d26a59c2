#pragma once

#include "models/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace qv {

/**
 * @brief One row of the call history: the base of MyCall (own calls) and MissedCall
 * (missed-calls report).
 *
 * Compared by clientId, calldate, caller, dst, callType, disposition and clientName
 * (plus the kind's own field); the contact id takes no part.
 */
class CallAbstract
{
public:
    struct Fields
    {
        QString clientId;
        QString calldate; ///< as the service writes it; local time without a zone
        QString caller;
        QString dst;
        QString callType; ///< raw, as the service sends it
        QString disposition;
        QString clientName;
        std::optional<qint64> qvrtaContactId;
    };

    const QString &clientId() const { return m.clientId; }
    const QString &calldate() const { return m.calldate; }
    const QString &caller() const { return m.caller; }
    const QString &dst() const { return m.dst; }
    const QString &callType() const { return m.callType; }
    const QString &disposition() const { return m.disposition; }
    const QString &clientName() const { return m.clientName; }
    const std::optional<qint64> &qvrtaContactId() const { return m.qvrtaContactId; }

    /// "incoming", "outgoing", "callback" or "internal".
    QString getCallType() const;
    /// `dst` for an outgoing call, else `caller`.
    QString getCallerNumber() const;
    QString getClearedPhoneNumber() const;
    QString getFormattedCallerNumber() const;
    /// "HH:mm" for a call of today, else "yyyy-MM-dd HH:mm"; `calldate` unchanged when
    /// it is no date and time.
    QString getCallTime() const;
    QString getCallTime(const QDateTime &now) const;

    /// `calldate` as a local date-time; invalid when it is none.
    QDateTime callDateTime() const;

protected:
    CallAbstract() = default;
    explicit CallAbstract(Fields fields)
        : m(std::move(fields))
    { }
    bool baseEquals(const CallAbstract &other) const;
    void writeBase(Json &json, const char *callerKey) const;
    static Fields readBase(const JsonReader &reader, const char *callerKey);

    Fields m;
};

/// A row of the agent's own-calls list.
class MyCall : public CallAbstract
{
public:
    MyCall() = default;
    MyCall(Fields fields, qint64 billsec)
        : CallAbstract(std::move(fields))
        , m_billsec(billsec)
    { }

    static MyCall fromJson(const Json &json);
    Json toJson() const;

    qint64 billsec() const { return m_billsec; }
    QString getDuration() const;
    /// True when `disposition` is none of "ANSWERED", "PROPER", "REPEATED".
    bool isNotSuccessFullCall() const;
    bool isInternal() const { return m.callType == u"internal"; }

    bool operator==(const MyCall &other) const { return baseEquals(other) && m_billsec == other.m_billsec; }

private:
    qint64 m_billsec = 0;
};

/// A row of the project's missed-calls report.
class MissedCall : public CallAbstract
{
public:
    MissedCall() = default;
    MissedCall(Fields fields, QString schemeName)
        : CallAbstract(std::move(fields))
        , m_schemeName(std::move(schemeName))
    { }

    static MissedCall fromJson(const Json &json);
    Json toJson() const;

    const QString &schemeName() const { return m_schemeName; }

    bool operator==(const MissedCall &other) const
    {
        return baseEquals(other) && m_schemeName == other.m_schemeName;
    }

private:
    QString m_schemeName;
};

} // namespace qv
