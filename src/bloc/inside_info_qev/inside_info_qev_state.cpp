/*
 * Turns loaded insight into ready-to-draw text, links and rows, so that the view needs no
 * formatting of its own. InsideInfoQEVContent::of() starts from an empty content, stops early for
 * a state that isn't loaded or has no data, and otherwise fills the summary, the last page, the
 * top pages and the sessions in turn. Small helpers give the general summary and the single
 * sessions the same cells, durations and links. The state's comparison is here too and looks just
 * at the fields that matter for its status.
 */
#include "bloc/inside_info_qev/inside_info_qev_state.h"

#include "bloc/inside_info_crm/customer_link.h"
#include "services/helpers/transformer_helper.h"

#include <QCoreApplication>

namespace qv {

namespace {

// The dots come on top of this length, so a shortened title has 43 characters.
constexpr int kTitleLength = 40;

// Gives the free functions and the gadget here one translation context, "qv".
QString tr(const char *text)
{
    return QCoreApplication::translate("qv", text);
}

/// The address of a page the analytics name by host and path.
QString pageUrl(const QString &path)
{
    return customerLink(QStringLiteral("https://") + path);
}

// A negative length counts as 0, so -5 is shown like 0.
QString duration(qint64 seconds)
{
    return TransformerHelper::prettyDurationTransformer(seconds < 0 ? 0 : seconds);
}

// The order in the list is the order of the cells. The labels are fixed English words that don't
// pass through tr() here.
QList<QevCell> leftCellsOf(const QString &visits, const QString &term, const QString &referral)
{
    return { { QStringLiteral("Visits"), visits }, { QStringLiteral("Term"), term },
        { QStringLiteral("Referrer"), referral } };
}

QList<QevCell> rightCellsOf(const QString &campaign, const QString &source, const QString &medium)
{
    return { { QStringLiteral("Campaign"), campaign }, { QStringLiteral("Source"), source },
        { QStringLiteral("Medium"), medium } };
}

// Fills all fields whatever the kind of the event; the two flags tell the view which of them to
// use.
QevEntryRow entryOf(const SessionData &data)
{
    QevEntryRow row;
    row.date
        = TransformerHelper::prettyDateTransformer(data.date(), QStringLiteral(" dd MMM yyyy  HH:mm:ss"));
    // The comparison is exact and case-sensitive. A type that is neither of the two leaves both
    // flags false.
    row.isPageView = data.type() == u"pageview";
    row.isCall = data.type() == u"call";
    // Page views keep their length in time(), the other kinds in duration().
    row.duration = duration(row.isPageView ? data.time() : data.duration());
    row.status = data.status();
    row.caller = data.caller();
    row.callee = data.callee();
    row.callCardLink = customerLink(data.callCardLink());
    row.title = InsideInfoQEVContent::shortTitle(data.title());
    row.url = pageUrl(data.path());
    return row;
}

} // namespace

// Insight left in a state that isn't loaded has no influence, so two loading states are equal.
bool InsideInfoQEVState::operator==(const InsideInfoQEVState &other) const
{
    if (status != other.status)
        return false;
    switch (status) {
    case Status::empty:
    case Status::loading:
        return true;
    case Status::loaded:
        // liveTime takes part so that two live loads with the same insight still count as a
        // change.
        return clientId == other.clientId && info == other.info && settings == other.settings
            && live == other.live && liveTime == other.liveTime;
    case Status::error:
        return errorText == other.errorText && showSnackBar == other.showSnackBar;
    }
    // The four statuses return above; this line covers a value outside the enumeration.
    return false;
}

// A title of exactly 40 characters stays whole; one of 41 becomes its first 40 and "...".
QString InsideInfoQEVContent::shortTitle(const QString &title)
{
    return title.size() > kTitleLength ? title.left(kTitleLength) + QStringLiteral("...") : title;
}

InsideInfoQEVContent InsideInfoQEVContent::of(const InsideInfoQEVState &state, const QDateTime &now)
{
    InsideInfoQEVContent c;
    // The default content has isEmptyData set, so loading and failed states also read as empty.
    if (state.status != InsideInfoQEVState::Status::loaded)
        return c;
    const InsideInfo &info = state.info;
    c.isEmptyData = info.isEmptyData();
    // Returns before the settings are applied, so the section flags stay false.
    if (c.isEmptyData)
        return c;
    c.showGeneralInfo = state.settings.enabledGeneralInfo();
    c.showTopPages = state.settings.enabledTopPagesForPeriod();
    c.showAllSessions = state.settings.enabledAllSessionsForPeriod();
    c.live = state.live;
    c.countryIso = info.countryIso();
    c.city = info.city();
    c.browser = info.browser();
    c.operatingSystem = info.operatingSystem();
    c.device = info.device();
    // With 3 calls and a period of "30" the untranslated text reads "3 calls for 30 days".
    c.callsText = QString::number(info.forPeriodCalls()) + QLatin1Char(' ') + tr("calls") + QLatin1Char(' ')
        + tr("for") + QLatin1Char(' ') + state.settings.periodInDays() + QLatin1Char(' ') + tr("days");
    // "Visits" counts the sessions of the period here, but the events of one session in the rows
    // below.
    c.leftCells = leftCellsOf(QString::number(info.sessionsForPeriod()), info.term(), info.referral());
    c.rightCells = rightCellsOf(info.campaign(), info.source(), info.medium());

    if (!info.allSessions().isEmpty()) {
        // Just the first session is examined, so the result depends on the order in which the
        // sessions are delivered. If it yields no entry, hasLastPage stays false.
        if (const std::optional<SessionData> page = info.allSessions().first().getSessionDataByType()) {
            c.hasLastPage = true;
            c.lastPageTitle = shortTitle(page->title());
            c.lastPageUrl = pageUrl(page->path());
            c.lastPageTime = duration(page->time());
            // A live client gets the translated "Now" in capitals instead of an age counted from
            // now.
            c.lastPageBadge = state.live ? tr("Now").toUpper() : page->whenSessionStarted(now);
        }
    }
    // The titles of the top pages are left at full length, unlike those of the last page and the
    // entries.
    for (const PageView &view : info.topPageviews()) {
        c.topPages.append(
            { view.title(), pageUrl(view.path()), TransformerHelper::prettyDateTransformer(view.lastIner()),
                QString::number(view.count()), duration(view.time()) });
    }
    for (const Session &session : info.allSessions()) {
        QevSessionRow row;
        const SummarySession &summary = session.summarySession();
        row.date = TransformerHelper::prettyDateTransformer(summary.dateOfSession());
        row.countryIso = summary.countryIso();
        row.city = summary.city();
        row.browser = summary.browser();
        row.operatingSystem = summary.operatingSystem();
        row.device = summary.device();
        const UTMSession &utm = session.utmSession();
        // A session with 4 events shows "4" as its visits.
        row.leftCells
            = leftCellsOf(QString::number(session.sessionData().size()), utm.term(), utm.referral());
        row.rightCells = rightCellsOf(utm.campaign(), utm.source(), utm.medium());
        for (const SessionData &data : session.sessionData())
            row.entries.append(entryOf(data));
        c.sessions.append(row);
    }
    return c;
}

} // namespace qv
