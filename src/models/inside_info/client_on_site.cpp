/*
 * Converts the JSON record of a site visitor to a ClientOnSite and back, and derives the display
 * texts from the stored number and duration. The avatar is neither read nor written, so a parsed
 * record carries the default one.
 */
#include "models/inside_info/client_on_site.h"

#include "services/helpers/transformer_helper.h"

namespace qv {

ClientOnSite ClientOnSite::fromJson(const Json &json)
{
    const JsonReader r(json, QStringLiteral("ClientOnSite"));
    Fields f;
    // "fio" wins when it has a value, otherwise "fullName" is used. toJson() writes the name back
    // under "fio" in both cases.
    f.name = r.hasValue("fio") ? r.requireString("fio") : r.optString("fullName");
    f.userfield = r.requireString("userfield");
    f.pages = r.requireString("pages");
    f.currentPage = r.requireString("current_page");
    const QString calldate = r.requireString("calldate");
    bool isNumber = false;
    const qint64 seconds = calldate.toLongLong(&isNumber);
    // Whole seconds within what a date-time holds, with room for the milliseconds.
    constexpr qint64 limit = 8'000'000'000'000'000LL / 1000;
    // The range must be checked before the multiplication below: the limit of 8,000,000,000,000
    // seconds keeps the milliseconds well inside qint64. A text such as "12.5" fails the number
    // test.
    if (!isNumber || seconds > limit || seconds < -limit)
        r.fail("calldate", QStringLiteral("is not a whole number of seconds: ") + calldate);
    // The conversion changes the time zone, not the instant: "1700000000" becomes 1700000000000 ms
    // and is written back by toJson() as the same text.
    f.calldate = QDateTime::fromMSecsSinceEpoch(seconds * 1000, Qt::UTC).toLocalTime();
    if (!f.calldate.isValid())
        r.fail("calldate", QStringLiteral("is out of range"));
    f.clientId = r.requireString("client_id");
    f.sessionDuration = r.requireInt("session_duration");
    f.qvrtaContactId = r.optNullableInt("qvrtaContactId");
    return ClientOnSite(std::move(f));
}

Json ClientOnSite::toJson() const
{
    // A missing contact id is written as an explicit null, so the key is present in both cases.
    return Json {
        { "fio", toStdString(m.name) },
        { "userfield", toStdString(m.userfield) },
        { "pages", toStdString(m.pages) },
        { "current_page", toStdString(m.currentPage) },
        { "calldate", std::to_string(m.calldate.toSecsSinceEpoch()) },
        { "client_id", toStdString(m.clientId) },
        { "session_duration", m.sessionDuration },
        { "qvrtaContactId", m.qvrtaContactId ? Json(*m.qvrtaContactId) : Json() },
    };
}

QString ClientOnSite::getClientTitle() const
{
    return m.name.isEmpty() ? TransformerHelper::prettyDirectionTransformer(m.userfield) : m.name;
}

QString ClientOnSite::getClearedPhoneNumber() const
{
    return TransformerHelper::clearedPhoneNumber(m.userfield);
}

QString ClientOnSite::getDuration() const
{
    return TransformerHelper::prettyDurationTransformer(m.sessionDuration);
}

bool ClientOnSite::operator==(const ClientOnSite &other) const
{
    // The calldate values compare as instants, whatever their time zone. A change of the contact
    // id alone goes unnoticed by code that relies on this comparison.
    return m.name == other.m.name && m.userfield == other.m.userfield && m.pages == other.m.pages
        && m.avatar == other.m.avatar && m.currentPage == other.m.currentPage
        && m.calldate == other.m.calldate && m.clientId == other.m.clientId
        && m.sessionDuration == other.m.sessionDuration;
}

} // namespace qv
