/*
 * Reads, writes and presents rows of the call history. MyCall and MissedCall share the common
 * fields through readBase and writeBase, passing the JSON key under which their caller number
 * travels, and each adds its own field and its own form of the contact id. The display methods
 * work on the raw texts kept in the row: the call type decides which number is shown, and
 * callDateTime supplies the time that getCallTime formats.
 */
#include "models/call_history/call_abstract.h"

#include "models/json_reader_extension.h"
#include "services/helpers/transformer_helper.h"

namespace qv {

// Matching is exact and case-sensitive; any text not listed, the empty one included, ends up as
// "internal".
QString CallAbstract::getCallType() const
{
    const QString &type = m.callType;
    if (type == u"in" || type == u"transitin")
        return QStringLiteral("incoming");
    if (type == u"out" || type == u"transitout")
        return QStringLiteral("outgoing");
    if (type == u"callback")
        return QStringLiteral("callback");
    return QStringLiteral("internal");
}

QString CallAbstract::getCallerNumber() const
{
    // Goes through getCallType so that "transitout" also shows the number dialled; callback and
    // internal calls show the caller.
    return getCallType() == u"outgoing" ? m.dst : m.caller;
}

QString CallAbstract::getClearedPhoneNumber() const
{
    return TransformerHelper::clearedPhoneNumber(getCallerNumber());
}

QString CallAbstract::getFormattedCallerNumber() const
{
    return TransformerHelper::prettyDirectionTransformer(getCallerNumber());
}

QDateTime CallAbstract::callDateTime() const
{
    QString text = m.calldate.trimmed();
    // A blank may stand for the "T" between date and time.
    if (text.size() > 10 && text.at(10) == u' ')
        text[10] = u'T';
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return {};
    // A text without a zone is parsed as local time already; one with "Z" or an offset is
    // converted, so callers always get local time.
    return time.timeSpec() == Qt::LocalTime ? time : time.toLocalTime();
}

QString CallAbstract::getCallTime() const
{
    return getCallTime(QDateTime::currentDateTime());
}

QString CallAbstract::getCallTime(const QDateTime &now) const
{
    const QDateTime time = callDateTime();
    if (!time.isValid())
        return m.calldate;
    QString full = time.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // Both dates are compared in local time, so a `now` given in UTC still picks the right day.
    // From "2024-05-01 09:30", mid(11, 5) takes "09:30".
    if (time.date() == now.toLocalTime().date())
        return full.mid(11, 5);
    return full;
}

bool CallAbstract::baseEquals(const CallAbstract &other) const
{
    // Dates are compared as raw text, so the same moment written in two ways counts as different.
    return m.clientId == other.m.clientId && m.calldate == other.m.calldate && m.caller == other.m.caller
        && m.dst == other.m.dst && m.callType == other.m.callType && m.disposition == other.m.disposition
        && m.clientName == other.m.clientName;
}

CallAbstract::Fields CallAbstract::readBase(const JsonReader &r, const char *callerKey)
{
    Fields f;
    f.clientId = optTextForm(r, "client_id");
    // calldate is the one field read with requireString; the others go through optTextForm. The
    // contact id is left unset because each kind of row encodes it differently.
    f.calldate = r.requireString("calldate");
    f.caller = optTextForm(r, callerKey);
    f.dst = optTextForm(r, "dst");
    f.callType = optTextForm(r, "call_type");
    f.disposition = optTextForm(r, "disposition");
    f.clientName = optTextForm(r, "client_name");
    return f;
}

// The key must be the one given to readBase, or the row loses its caller number when read back.
void CallAbstract::writeBase(Json &json, const char *callerKey) const
{
    json["client_id"] = toStdString(m.clientId);
    json["calldate"] = toStdString(m.calldate);
    json[callerKey] = toStdString(m.caller);
    json["dst"] = toStdString(m.dst);
    json["call_type"] = toStdString(m.callType);
    json["disposition"] = toStdString(m.disposition);
    json["client_name"] = toStdString(m.clientName);
}

MyCall MyCall::fromJson(const Json &json)
{
    const JsonReader r(json, QStringLiteral("MyCall"));
    Fields f = readBase(r, "caller");
    const Json &contact = r.value("qvrta_contact_id");
    // A numeric 0 stands for "no contact" and leaves the id unset; toJson writes 0 for an unset
    // id, which keeps the two in step.
    if (!(contact.is_number() && contact.get<double>() == 0))
        f.qvrtaContactId = r.optNullableInt("qvrta_contact_id");
    return MyCall(std::move(f), r.optInt("billsec"));
}

Json MyCall::toJson() const
{
    Json json = Json::object();
    json["qvrta_contact_id"] = m.qvrtaContactId ? Json(*m.qvrtaContactId) : Json(0);
    writeBase(json, "caller");
    json["billsec"] = m_billsec;
    return json;
}

QString MyCall::getDuration() const
{
    return TransformerHelper::prettyDurationTransformer(m_billsec);
}

bool MyCall::isNotSuccessFullCall() const
{
    // An empty or unknown disposition also counts as not successful.
    return m.disposition != u"ANSWERED" && m.disposition != u"PROPER" && m.disposition != u"REPEATED";
}

MissedCall MissedCall::fromJson(const Json &json)
{
    const JsonReader r(json, QStringLiteral("MissedCall"));
    Fields f = readBase(r, "client");
    // Here the contact id travels as text: "15" gives 15, while "0", an empty text or one that is
    // no number leaves it unset.
    const QString contact = r.requireString("qvrta_contact_id");
    bool isNumber = false;
    const qint64 id = contact.toLongLong(&isNumber);
    if (isNumber && contact != u"0")
        f.qvrtaContactId = id;
    return MissedCall(std::move(f), optTextForm(r, "scheme_name"));
}

Json MissedCall::toJson() const
{
    Json json = Json::object();
    // Written as text, since fromJson requires a string under this key.
    json["qvrta_contact_id"] = m.qvrtaContactId ? std::to_string(*m.qvrtaContactId) : std::string("0");
    writeBase(json, "client");
    json["scheme_name"] = toStdString(m_schemeName);
    return json;
}

} // namespace qv
