/*
 * Defines the value types that carry visitor insight from the controller to QML.
 * InsideInfoQEVState holds the raw result with its status, and InsideInfoQEVContent::of() derives
 * from it the texts, links and rows that are drawn. The row types nest: the content holds
 * sessions, a session holds entries, and both hold labelled cells. They are plain copies without
 * change signals, so QML sees new values when the controller announces a new state.
 */
#pragma once

#include "models/inside_info/inside_info.h"
#include "models/settings/ostrel_settings.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQmlIntegration>

namespace qv {

/// The visitor-insight panel's state: nothing asked, asking, the insight of a client, or a failure.
struct InsideInfoQEVState
{
    // Only the status, the client and the live mark are readable from QML; the insight reaches the
    // view through the content type.
    Q_GADGET
    QML_VALUE_TYPE(insideInfoQEVState)
    Q_PROPERTY(qv::InsideInfoQEVState::Status status MEMBER status CONSTANT)
    Q_PROPERTY(QString clientId MEMBER clientId CONSTANT)
    Q_PROPERTY(bool live MEMBER live CONSTANT)

public:
    enum class Status {
        empty,
        loading,
        loaded,
        error,
        // QML needs enumerators that begin with a capital, so these repeat the values above:
        // Loaded equals loaded. A new status needs both spellings and a case in operator==.
        Empty = empty,
        Loading = loading,
        Loaded = loaded,
        Error = error
    };
    Q_ENUM(Status)

    Status status = Status::empty;
    // The client the insight belongs to, set by a successful load. It stays empty in the other
    // states, so compare it only when the status is loaded.
    QString clientId;
    InsideInfo info;
    // A copy taken at load time; a later change of the settings shows after the next load.
    OstrelSettings settings;
    /// Loaded because the client is on the site now.
    bool live = false;
    /// When the live load completed (milliseconds since the epoch), so every live load is new.
    qint64 liveTime = 0;
    // Filled in the error state alone.
    QString errorText;
    // True in the first state of a failure and false in the one that follows it, so the message is
    // announced once.
    bool showSnackBar = false;

    // Hand-written because the fields that count depend on the status; a new field has to be added
    // there.
    bool operator==(const InsideInfoQEVState &other) const;
};

/// One labelled value of a visit summary.
struct QevCell
{
    Q_GADGET
    QML_VALUE_TYPE(qevCell)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString value MEMBER value CONSTANT)

public:
    QString label;
    // May be empty, as the cell is made even when the analytics give no value.
    QString value;
    // The defaulted comparison covers each field, including ones added later; the same goes for
    // the other row types.
    bool operator==(const QevCell &) const = default;
};

/// One of the most visited pages.
struct QevPageRow
{
    // All values are formatted text, the count included, so they can't be used for sorting or
    // arithmetic.
    Q_GADGET
    QML_VALUE_TYPE(qevPageRow)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString url MEMBER url CONSTANT)
    Q_PROPERTY(QString date MEMBER date CONSTANT)
    Q_PROPERTY(QString count MEMBER count CONSTANT)
    Q_PROPERTY(QString time MEMBER time CONSTANT)

public:
    QString title;
    // An https address, or "" when the page's path gives none that may be opened.
    QString url;
    QString date;
    QString count;
    QString time;
    bool operator==(const QevPageRow &) const = default;
};

/// One event of a visit: a page view, a call or another kind.
struct QevEntryRow
{
    Q_GADGET
    QML_VALUE_TYPE(qevEntryRow)
    Q_PROPERTY(QString date MEMBER date CONSTANT)
    Q_PROPERTY(QString duration MEMBER duration CONSTANT)
    Q_PROPERTY(bool isCall MEMBER isCall CONSTANT)
    Q_PROPERTY(bool isPageView MEMBER isPageView CONSTANT)
    Q_PROPERTY(QString status MEMBER status CONSTANT)
    Q_PROPERTY(QString caller MEMBER caller CONSTANT)
    Q_PROPERTY(QString callee MEMBER callee CONSTANT)
    Q_PROPERTY(QString callCardLink MEMBER callCardLink CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString url MEMBER url CONSTANT)

public:
    QString date;
    // Time on the page for a page view, the event's own duration otherwise.
    QString duration;
    // Never true together with isPageView, since both come from the same type text; both are false
    // for another kind.
    bool isCall = false;
    bool isPageView = false;
    QString status;
    QString caller;
    QString callee;
    // Limited to what customerLink() accepts, "" otherwise.
    QString callCardLink;
    // Already shortened to 40 characters and dots.
    QString title;
    QString url;
    bool operator==(const QevEntryRow &) const = default;
};

/// One visit with its summary and events.
struct QevSessionRow
{
    Q_GADGET
    QML_VALUE_TYPE(qevSessionRow)
    Q_PROPERTY(QString date MEMBER date CONSTANT)
    Q_PROPERTY(QString countryIso MEMBER countryIso CONSTANT)
    Q_PROPERTY(QString city MEMBER city CONSTANT)
    Q_PROPERTY(QString browser MEMBER browser CONSTANT)
    Q_PROPERTY(QString operatingSystem MEMBER operatingSystem CONSTANT)
    Q_PROPERTY(QString device MEMBER device CONSTANT)
    Q_PROPERTY(QList<qv::QevCell> leftCells MEMBER leftCells CONSTANT)
    Q_PROPERTY(QList<qv::QevCell> rightCells MEMBER rightCells CONSTANT)
    Q_PROPERTY(QList<qv::QevEntryRow> entries MEMBER entries CONSTANT)

public:
    QString date;
    QString countryIso;
    QString city;
    QString browser;
    QString operatingSystem;
    QString device;
    // The first cell holds the number of entries of this visit.
    QList<QevCell> leftCells;
    QList<QevCell> rightCells;
    // One row for each event, in the order of the session data and without filtering.
    QList<QevEntryRow> entries;
    bool operator==(const QevSessionRow &) const = default;
};

/// What the panel draws of loaded insight, each section only when the settings show it.
struct InsideInfoQEVContent
{
    Q_GADGET
    QML_VALUE_TYPE(insideInfoQEVContent)
    Q_PROPERTY(bool isEmptyData MEMBER isEmptyData CONSTANT)
    Q_PROPERTY(bool showGeneralInfo MEMBER showGeneralInfo CONSTANT)
    Q_PROPERTY(bool showTopPages MEMBER showTopPages CONSTANT)
    Q_PROPERTY(bool showAllSessions MEMBER showAllSessions CONSTANT)
    Q_PROPERTY(QString countryIso MEMBER countryIso CONSTANT)
    Q_PROPERTY(QString city MEMBER city CONSTANT)
    Q_PROPERTY(QString browser MEMBER browser CONSTANT)
    Q_PROPERTY(QString operatingSystem MEMBER operatingSystem CONSTANT)
    Q_PROPERTY(QString device MEMBER device CONSTANT)
    Q_PROPERTY(QString callsText MEMBER callsText CONSTANT)
    Q_PROPERTY(bool hasLastPage MEMBER hasLastPage CONSTANT)
    Q_PROPERTY(QString lastPageTitle MEMBER lastPageTitle CONSTANT)
    Q_PROPERTY(QString lastPageUrl MEMBER lastPageUrl CONSTANT)
    Q_PROPERTY(QString lastPageBadge MEMBER lastPageBadge CONSTANT)
    Q_PROPERTY(QString lastPageTime MEMBER lastPageTime CONSTANT)
    Q_PROPERTY(bool live MEMBER live CONSTANT)
    Q_PROPERTY(QList<qv::QevCell> leftCells MEMBER leftCells CONSTANT)
    Q_PROPERTY(QList<qv::QevCell> rightCells MEMBER rightCells CONSTANT)
    Q_PROPERTY(QList<qv::QevPageRow> topPages MEMBER topPages CONSTANT)
    Q_PROPERTY(QList<qv::QevSessionRow> sessions MEMBER sessions CONSTANT)

public:
    // True until loaded insight proves otherwise, so a default content draws as an empty panel.
    bool isEmptyData = true;
    // This flag and the next two come from the settings. They don't limit what is filled in:
    // topPages and sessions may hold rows while their flag is false, so the view has to check the
    // flags.
    bool showGeneralInfo = false;
    bool showTopPages = false;
    bool showAllSessions = false;
    QString countryIso;
    QString city;
    QString browser;
    QString operatingSystem;
    QString device;
    QString callsText;
    // While this is false, the lastPage texts below are empty and should not be drawn.
    bool hasLastPage = false;
    QString lastPageTitle;
    QString lastPageUrl;
    // The translated "Now" in capitals for a live client, otherwise how long ago the session
    // started.
    QString lastPageBadge;
    QString lastPageTime;
    bool live = false;
    QList<QevCell> leftCells;
    QList<QevCell> rightCells;
    QList<QevPageRow> topPages;
    QList<QevSessionRow> sessions;

    /// The content of a loaded state, ages counted from `now`.
    static InsideInfoQEVContent of(const InsideInfoQEVState &state, const QDateTime &now);
    /// A title cut to 40 characters, "..." added when it was longer.
    static QString shortTitle(const QString &title);

    bool operator==(const InsideInfoQEVContent &) const = default;
};

namespace InsideInfoQEVStateEnums {
// Value types have lower-case names in QML, so the status enumeration is offered under a
// capitalised name, as in InsideInfoQEVState.Loaded.
Q_NAMESPACE
QML_NAMED_ELEMENT(InsideInfoQEVState)
QML_NAMESPACE_EXTENDED(qv::InsideInfoQEVState)
} // namespace InsideInfoQEVStateEnums

} // namespace qv
