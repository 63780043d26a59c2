#pragma once

#include "models/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace qv {

/// One of the most viewed pages of a visitor.
class PageView
{
public:
    struct Fields
    {
        qint64 count = 0;
        qint64 lastIner = 0; ///< Unix seconds of the last visit
        QString path;
        qint64 time = 0;
        QString title;
        bool operator==(const Fields &) const = default;
    };

    PageView() = default;
    explicit PageView(Fields fields)
        : m(std::move(fields))
    { }

    static PageView fromJson(const Json &json);
    Json toJson() const;

    qint64 count() const { return m.count; }
    qint64 lastIner() const { return m.lastIner; }
    const QString &path() const { return m.path; }
    qint64 time() const { return m.time; }
    const QString &title() const { return m.title; }

    bool operator==(const PageView &) const = default;

private:
    Fields m;
};

/// The summary of one visit.
class SummarySession
{
public:
    struct Fields
    {
        QString browser;
        qint64 dateOfSession = 0;
        QString device;
        QString geostation;
        QString operatingSystem;
        QString city;
        QString countryIso;
        bool operator==(const Fields &) const = default;
    };

    SummarySession() = default;
    explicit SummarySession(Fields fields)
        : m(std::move(fields))
    { }

    static SummarySession fromJson(const Json &json);
    Json toJson() const;

    const QString &browser() const { return m.browser; }
    qint64 dateOfSession() const { return m.dateOfSession; }
    const QString &device() const { return m.device; }
    const QString &geostation() const { return m.geostation; }
    const QString &operatingSystem() const { return m.operatingSystem; }
    const QString &city() const { return m.city; }
    const QString &countryIso() const { return m.countryIso; }

    bool operator==(const SummarySession &) const = default;

private:
    Fields m;
};

/// The UTM parameters of one visit.
class UTMSession
{
public:
    struct Fields
    {
        QString campaign;
        QString content;
        QString medium;
        QString referral;
        QString source;
        QString term;
        bool operator==(const Fields &) const = default;
    };

    UTMSession() = default;
    explicit UTMSession(Fields fields)
        : m(std::move(fields))
    { }

    static UTMSession fromJson(const Json &json);
    Json toJson() const;

    const QString &campaign() const { return m.campaign; }
    const QString &content() const { return m.content; }
    const QString &medium() const { return m.medium; }
    const QString &referral() const { return m.referral; }
    const QString &source() const { return m.source; }
    const QString &term() const { return m.term; }

    bool operator==(const UTMSession &) const = default;

private:
    Fields m;
};

/// One event of a visit (a page view, a call and the like).
class SessionData
{
public:
    struct Fields
    {
        QString callee;
        QString caller;
        qint64 date = 0; ///< Unix seconds
        qint64 duration = -1;
        QString status;
        QString title;
        qint64 time = -1;
        QString type; ///< "pageview" for a page view
        QString path;
        QString callCardLink;
        std::optional<QString> callId;
    };

    SessionData() = default;
    explicit SessionData(Fields fields)
        : m(std::move(fields))
    { }

    /// `projectId` and `clientId` build the call-card link of an event with a "callId" on the
    /// reports site at `reportsUrl` (the configuration's address, handed in by the caller).
    static SessionData fromJson(
        const Json &json, const QString &projectId, const QString &clientId, const QString &reportsUrl);
    Json toJson() const;

    /// The client card of a call on the reports site at `reportsUrl` (ending in "/").
    static QString callCardLinkFor(
        const QString &projectId, const QString &callId, const QString &clientId, const QString &reportsUrl);

    const QString &callee() const { return m.callee; }
    const QString &caller() const { return m.caller; }
    qint64 date() const { return m.date; }
    qint64 duration() const { return m.duration; }
    const QString &status() const { return m.status; }
    const QString &title() const { return m.title; }
    qint64 time() const { return m.time; }
    const QString &type() const { return m.type; }
    const QString &path() const { return m.path; }
    const QString &callCardLink() const { return m.callCardLink; }

    /// How long ago the event happened, in words.
    QString whenSessionStarted() const;
    QString whenSessionStarted(const QDateTime &now) const;

    /// Compares callee, caller, date, duration, status, type and path.
    bool operator==(const SessionData &other) const;

private:
    Fields m;
};

/// One visit with its events.
class Session
{
public:
    Session() = default;
    Session(QList<SessionData> sessionData, SummarySession summarySession, UTMSession utmSession)
        : m_sessionData(std::move(sessionData))
        , m_summarySession(std::move(summarySession))
        , m_utmSession(std::move(utmSession))
    { }

    static Session fromJson(
        const Json &json, const QString &projectId, const QString &clientId, const QString &reportsUrl);
    Json toJson() const;

    const QList<SessionData> &sessionData() const { return m_sessionData; }
    const SummarySession &summarySession() const { return m_summarySession; }
    const UTMSession &utmSession() const { return m_utmSession; }

    /// The first event whose type is exactly "pageview", or none.
    std::optional<SessionData> getSessionDataByType() const;

    bool operator==(const Session &) const = default;

private:
    QList<SessionData> m_sessionData;
    SummarySession m_summarySession;
    UTMSession m_utmSession;
};

/// The visitor insight about one client of the web site.
class InsideInfo
{
public:
    struct Fields
    {
        QString device;
        QString browser;
        QString city;
        QString countryIso;
        QString source;
        QString medium;
        QString campaign;
        QString content;
        QString term;
        QString operatingSystem;
        QString referral;
        QString geostation;
        qint64 countOfPagesViews = 0;
        qint64 totalCalls = 0;
        qint64 sessionsForPeriod = 0;
        qint64 forPeriodCalls = 0;
        qint64 daysFromLastSession = 0;
        qint64 daysFromFirstSession = 0;
        QList<PageView> topPageviews;
        QList<Session> allSessions;
        bool operator==(const Fields &) const = default;
    };

    InsideInfo() = default;
    explicit InsideInfo(Fields fields)
        : m(std::move(fields))
    { }

    /// `projectId` and `clientId` are the project and the visitor asked for; `reportsUrl` is
    /// the reports site's address from the configuration (the record reads none itself). An
    /// empty object gives the empty record.
    static InsideInfo fromJson(
        const Json &json, const QString &projectId, const QString &clientId, const QString &reportsUrl);
    Json toJson() const;

    const Fields &fields() const { return m; }
    const QString &device() const { return m.device; }
    const QString &browser() const { return m.browser; }
    const QString &city() const { return m.city; }
    const QString &countryIso() const { return m.countryIso; }
    const QString &source() const { return m.source; }
    const QString &medium() const { return m.medium; }
    const QString &campaign() const { return m.campaign; }
    const QString &content() const { return m.content; }
    const QString &term() const { return m.term; }
    const QString &operatingSystem() const { return m.operatingSystem; }
    const QString &referral() const { return m.referral; }
    const QString &geostation() const { return m.geostation; }
    qint64 countOfPagesViews() const { return m.countOfPagesViews; }
    qint64 totalCalls() const { return m.totalCalls; }
    qint64 sessionsForPeriod() const { return m.sessionsForPeriod; }
    qint64 forPeriodCalls() const { return m.forPeriodCalls; }
    qint64 daysFromLastSession() const { return m.daysFromLastSession; }
    qint64 daysFromFirstSession() const { return m.daysFromFirstSession; }
    const QList<PageView> &topPageviews() const { return m.topPageviews; }
    const QList<Session> &allSessions() const { return m.allSessions; }

    /// Both lists, all twelve texts and all six counters empty.
    bool isEmptyData() const;

    bool operator==(const InsideInfo &) const = default;

private:
    Fields m;
};

} // namespace qv
