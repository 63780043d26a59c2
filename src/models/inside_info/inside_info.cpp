/*
 * Reads the insight about one visitor from nested JSON and writes it back. InsideInfo holds page
 * views and sessions, and a Session holds its events, a summary and the UTM values. The project
 * id, client id and reports address travel unchanged down the fromJson() calls to SessionData,
 * where they build the call-card link. toJson() walks the same tree but leaves the link out, so
 * reading the output again needs the same three values to restore it.
 */
#include "models/inside_info/inside_info.h"

#include "models/json_reader_extension.h"
#include "services/helpers/transformer_helper.h"

#include <cmath>

namespace qv {

PageView PageView::fromJson(const Json &json)
{
    const JsonReader r(json, QStringLiteral("PageView"));
    // Designated initializers must follow the declaration order in Fields, so reordering the
    // members there breaks this call. All five values are required.
    return PageView({ .count = r.requireInt("count"),
        .lastIner = r.requireInt("lastIner"),
        .path = r.requireString("path"),
        .time = r.requireInt("time"),
        .title = r.requireString("title") });
}

Json PageView::toJson() const
{
    return Json {
        { "count", m.count },
        { "lastIner", m.lastIner },
        { "path", toStdString(m.path) },
        { "time", m.time },
        { "title", toStdString(m.title) },
    };
}

SummarySession SummarySession::fromJson(const Json &json)
{
    const JsonReader r(json, QStringLiteral("SummarySession"));
    // Only the session date and the geostation are required; the other texts are read as optional.
    Fields f;
    f.browser = r.optString("browser");
    f.dateOfSession = r.requireInt("dateOfSession");
    f.device = r.optString("device");
    f.geostation = r.requireString("geostation");
    f.operatingSystem = r.optString("operatingSystem");
    f.city = r.optString("city");
    f.countryIso = r.optString("countryIso");
    return SummarySession(std::move(f));
}

Json SummarySession::toJson() const
{
    return Json {
        { "browser", toStdString(m.browser) },
        { "dateOfSession", m.dateOfSession },
        { "device", toStdString(m.device) },
        { "geostation", toStdString(m.geostation) },
        { "operatingSystem", toStdString(m.operatingSystem) },
        { "city", toStdString(m.city) },
        { "countryIso", toStdString(m.countryIso) },
    };
}

UTMSession UTMSession::fromJson(const Json &json)
{
    const JsonReader r(json, QStringLiteral("UTMSession"));
    // All six values are required here, whereas InsideInfo reads its own fields of the same names
    // as optional.
    return UTMSession({ .campaign = r.requireString("campaign"),
        .content = r.requireString("content"),
        .medium = r.requireString("medium"),
        .referral = r.requireString("referral"),
        .source = r.requireString("source"),
        .term = r.requireString("term") });
}

Json UTMSession::toJson() const
{
    return Json {
        { "campaign", toStdString(m.campaign) },
        { "content", toStdString(m.content) },
        { "medium", toStdString(m.medium) },
        { "referral", toStdString(m.referral) },
        { "source", toStdString(m.source) },
        { "term", toStdString(m.term) },
    };
}

QString SessionData::callCardLinkFor(
    const QString &projectId, const QString &callId, const QString &clientId, const QString &reportsUrl)
{
    // The call id goes in twice, as unique and as linked id. With "base/", project "7", call "c1"
    // and client "9" the result is
    // "base/call_log/7/client-card?uniqueId=c1&linkedId=c1&clientId=9".
    return reportsUrl + QLatin1String("call_log/") + projectId + QLatin1String("/client-card?uniqueId=")
        + callId + QLatin1String("&linkedId=") + callId + QLatin1String("&clientId=") + clientId;
}

SessionData SessionData::fromJson(
    const Json &json, const QString &projectId, const QString &clientId, const QString &reportsUrl)
{
    const JsonReader r(json, QStringLiteral("SessionData"));
    Fields f;
    f.callee = r.optString("callee");
    f.caller = r.optString("caller");
    f.date = r.requireInt("date");
    // The fallback of -1, used for `time` as well, keeps an absent value distinct from a real 0.
    f.duration = r.optInt("duration", -1);
    f.status = r.optString("status");
    f.title = r.optString("title");
    f.time = r.optInt("time", -1);
    f.type = r.requireString("type");
    f.path = r.optString("path");
    // A null call id names no call: no link is built for it.
    f.callId = r.optNullableString("callId");
    // Without a call id the link stays an empty string, which callCardLink() then returns.
    if (f.callId)
        f.callCardLink = callCardLinkFor(projectId, *f.callId, clientId, reportsUrl);
    return SessionData(std::move(f));
}

Json SessionData::toJson() const
{
    // An absent duration or time goes out as its -1, not as a missing key.
    Json json {
        { "callee", toStdString(m.callee) },
        { "caller", toStdString(m.caller) },
        { "date", m.date },
        { "duration", m.duration },
        { "status", toStdString(m.status) },
        { "title", toStdString(m.title) },
        { "time", m.time },
        { "type", toStdString(m.type) },
        { "path", toStdString(m.path) },
    };
    // Unlike the other fields, an absent call id leaves its key out altogether, and fromJson()
    // then builds no link again.
    if (m.callId)
        json["callId"] = toStdString(*m.callId);
    return json;
}

QString SessionData::whenSessionStarted() const
{
    // The current time is read only here; the overload works from the time it is given, so its age
    // calculation is repeatable.
    return whenSessionStarted(QDateTime::currentDateTimeUtc());
}

QString SessionData::whenSessionStarted(const QDateTime &now) const
{
    // Dividing as a double keeps the fraction for the rounding below: at 100.6 s an event dated 40
    // has an age of 60.6, passed on as 61. An event dated after `now` gives a negative age.
    const double age = double(now.toMSecsSinceEpoch()) / 1000.0 - double(m.date);
    return TransformerHelper::durationToApproximatelyWordTransformer(std::llround(age));
}

bool SessionData::operator==(const SessionData &other) const
{
    // Title, time, call id and link take no part. The defaulted comparisons of Session and
    // InsideInfo compare their events through this operator, so records that differ only in those
    // fields count as equal too.
    return m.callee == other.m.callee && m.caller == other.m.caller && m.date == other.m.date
        && m.duration == other.m.duration && m.status == other.m.status && m.type == other.m.type
        && m.path == other.m.path;
}

Session Session::fromJson(
    const Json &json, const QString &projectId, const QString &clientId, const QString &reportsUrl)
{
    const JsonReader r(json, QStringLiteral("Session"));
    // The lambda supplies the three extra arguments, since the list reader hands over just the
    // item.
    QList<SessionData> events = readJsonList<SessionData>(r.requireArray("sessionData"),
        [&](const Json &item) { return SessionData::fromJson(item, projectId, clientId, reportsUrl); });
    // Events, summary and UTM values are all required, though the event array may be empty.
    return { std::move(events), SummarySession::fromJson(r.requireObject("summarySession")),
        UTMSession::fromJson(r.requireObject("utmSession")) };
}

Json Session::toJson() const
{
    // Starting from an explicit array keeps a visit without events an array, the kind of value
    // fromJson() requires.
    Json events = Json::array();
    for (const auto &event : m_sessionData)
        events.push_back(event.toJson());
    return Json {
        { "sessionData", std::move(events) },
        { "summarySession", m_summarySession.toJson() },
        { "utmSession", m_utmSession.toJson() },
    };
}

std::optional<SessionData> Session::getSessionDataByType() const
{
    for (const SessionData &event : m_sessionData) {
        // The comparison is case-sensitive and the search follows list order, not the event dates.
        // The caller gets a copy, so changing it leaves the session untouched.
        if (event.type() == u"pageview")
            return event;
    }
    return std::nullopt;
}

InsideInfo InsideInfo::fromJson(
    const Json &json, const QString &projectId, const QString &clientId, const QString &reportsUrl)
{
    const JsonReader r(json, QStringLiteral("InsideInfo"));
    Fields f;
    f.device = r.optString("device");
    f.browser = r.optString("browser");
    f.city = r.optString("city");
    f.countryIso = r.optString("countryIso");
    f.source = r.optString("source");
    f.medium = r.optString("medium");
    f.campaign = r.optString("campaign");
    f.content = r.optString("content");
    f.term = r.optString("term");
    f.operatingSystem = r.optString("operatingSystem");
    f.referral = r.optString("referral");
    f.geostation = r.optString("geostation");
    f.countOfPagesViews = r.optInt("countOfPagesViews");
    f.totalCalls = r.optInt("totalCalls");
    f.sessionsForPeriod = r.optInt("sessionsForPeriod");
    f.forPeriodCalls = r.optInt("forPeriodCalls");
    f.daysFromLastSession = r.optInt("daysFromLastSession");
    f.daysFromFirstSession = r.optInt("daysFromFirstSession");
    // The guard makes the list optional: without a value it stays empty, but a value that is
    // present must still be an array.
    if (r.hasValue("topPageviews"))
        f.topPageviews = readJsonList<PageView>(r.requireArray("topPageviews"), &PageView::fromJson);
    if (r.hasValue("allSessions")) {
        // Passes the ids and the address on to the sessions, whose events need them for their
        // links.
        f.allSessions = readJsonList<Session>(r.requireArray("allSessions"),
            [&](const Json &item) { return Session::fromJson(item, projectId, clientId, reportsUrl); });
    }
    return InsideInfo(std::move(f));
}

Json InsideInfo::toJson() const
{
    // Both lists start as arrays, so empty ones are written as empty arrays and can be read back.
    Json pages = Json::array();
    for (const auto &page : m.topPageviews)
        pages.push_back(page.toJson());
    Json sessions = Json::array();
    for (const auto &session : m.allSessions)
        sessions.push_back(session.toJson());
    // Every key is written, even for empty texts and zero counters, so the output has the same set
    // of top-level keys for any record.
    Json json;
    json["device"] = toStdString(m.device);
    json["browser"] = toStdString(m.browser);
    json["city"] = toStdString(m.city);
    json["countryIso"] = toStdString(m.countryIso);
    json["source"] = toStdString(m.source);
    json["medium"] = toStdString(m.medium);
    json["campaign"] = toStdString(m.campaign);
    json["content"] = toStdString(m.content);
    json["term"] = toStdString(m.term);
    json["operatingSystem"] = toStdString(m.operatingSystem);
    json["referral"] = toStdString(m.referral);
    json["geostation"] = toStdString(m.geostation);
    json["countOfPagesViews"] = m.countOfPagesViews;
    json["totalCalls"] = m.totalCalls;
    json["sessionsForPeriod"] = m.sessionsForPeriod;
    json["forPeriodCalls"] = m.forPeriodCalls;
    json["daysFromLastSession"] = m.daysFromLastSession;
    json["daysFromFirstSession"] = m.daysFromFirstSession;
    json["topPageviews"] = std::move(pages);
    json["allSessions"] = std::move(sessions);
    return json;
}

bool InsideInfo::isEmptyData() const
{
    // Comparing with a default record covers a field added to Fields later without a change here.
    // A single session is enough to make the record non-empty, even if that session has no events,
    // because the list sizes differ.
    return *this == InsideInfo();
}

} // namespace qv
