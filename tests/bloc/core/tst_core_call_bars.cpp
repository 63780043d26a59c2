// Which call bars show for which calls, on the main page and on the call page, and how
// high the call page makes their area; the hang-up rule and the status menu's rules.
#include "bloc/core/core_view_rules.h"

#include <QTest>

using namespace qv;

namespace {

// One call per word: "<id>:<in|out|dialer>:<init|connecting|progress|ended>[:held]"; a
// leading "*" marks the active call; calls being set up are also listed as calling calls.
VoIPState stateOf(const QStringList &calls)
{
    // Builds the state by hand, so each row fixes exactly the fields the rules read.
    // "*A:in:progress" gives one incoming call with id A, listed in calls, absent from
    // callingCalls and set as the active call.
    VoIPState state;
    for (QString word : calls) {
        const bool active = word.startsWith('*');
        // The star is removed before splitting; otherwise it would become part of the call's id.
        if (active)
            word.remove(0, 1);
        // The first three parts must be present, as they are read without a check; only the fourth
        // may be left out.
        const QStringList part = word.split(':');
        ExtendedCall::Fields f;
        f.callId = part[0];
        f.sipCallId = part[0];
        // The last character of the id ends the number, so calls A and B get different numbers.
        f.number = QStringLiteral("38050123456") + part[0].right(1);
        // Any word other than "in" or "out" makes a dialer call, and any unknown status below
        // counts as ended, so a typing error in a row changes its meaning without a warning.
        f.type = part[1] == "in" ? ExtendedCallTypes::incoming
            : part[1] == "out"   ? ExtendedCallTypes::outgoing
                                 : ExtendedCallTypes::powerDialer;
        f.extendedStatus = part[2] == "init" ? ExtendedCallStatuses::init
            : part[2] == "connecting"        ? ExtendedCallStatuses::connecting
            : part[2] == "progress"          ? ExtendedCallStatuses::progress
                                             : ExtendedCallStatuses::ended;
        f.onHold = part.size() > 3 && part[3] == "held";
        const ExtendedCall call(f);
        state.calls = state.calls.with(call);
        if (f.extendedStatus == ExtendedCallStatuses::init
            || f.extendedStatus == ExtendedCallStatuses::connecting)
            state.callingCalls = state.callingCalls.with(call);
        // With no star the state has no active call; with several, the last one wins.
        if (active)
            state.activeCall = call;
    }
    return state;
}

// Turns the layout into one line in a fixed order, such as "active, waiting 2", and into an empty
// string when no bar shows. The area's height is not part of it and is compared separately.
QString slotsOf(const CallBarsLayout &layout)
{
    QStringList shown;
    if (layout.activeBar)
        shown << "active";
    if (layout.callingBar)
        shown << "calling";
    if (layout.waitingCountBar)
        shown << QStringLiteral("waiting %1").arg(layout.waitingCount);
    if (layout.heldRow)
        shown << "held";
    return shown.join(", ");
}

} // namespace

class TstCoreCallBars : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void barsFollowTheCalls_data()
    {
        // The main page and the scrolled call page are computed from the same arguments, so those
        // two columns must hold the same text in every row.
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("mainPage");
        QTest::addColumn<QString>("callPage");
        QTest::addColumn<QString>("callPageScrolled");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("heightScrolled");

        QTest::newRow("no call") << QStringList {} << ""
                                 << ""
                                 << "" << 0 << 0;
        // The height does not simply follow the visible bars: here the unscrolled call page shows
        // none and still reports 60.
        QTest::newRow("one call ringing in") << QStringList { "*A:in:connecting" } << "calling"
                                             << ""
                                             << "calling" << 60 << 60;
        QTest::newRow("one call talking") << QStringList { "*A:in:progress" } << "active"
                                          << ""
                                          << "active" << 60 << 60;
        QTest::newRow("ringing while talking, the ringing one active")
            << QStringList { "A:in:progress", "*B:in:connecting" } << "calling"
            << ""
            << "calling" << 60 << 60;
        // With the talking call active again, the ringing one needs a bar of its own. Unscrolled
        // the page shows just that bar at 60; scrolled, the active bar joins it and the height is
        // 120.
        QTest::newRow("ringing after switching back to the talking call")
            << QStringList { "*A:in:progress", "B:in:connecting" } << "active, calling"
            << "calling"
            << "active, calling" << 60 << 120;
        QTest::newRow("talking and one held")
            << QStringList { "*A:in:progress", "B:out:progress:held" } << "active, held"
            << "held"
            << "active, held" << 60 << 120;
        // A second held call replaces the held row with a count, and the height stays 60 when
        // scrolled, where one held call gives 120.
        QTest::newRow("talking and two held")
            << QStringList { "*A:in:progress", "B:out:progress:held", "C:in:progress:held" }
            << "active, waiting 2"
            << "waiting 2"
            << "active, waiting 2" << 60 << 60;
        QTest::newRow("dialling out") << QStringList { "*A:out:init" } << "calling"
                                      << ""
                                      << "calling" << 60 << 60;
        // A dialer call still gets its calling bar, but the call page reserves no height for it.
        QTest::newRow("a dialer call being set up") << QStringList { "*A:dialer:connecting" } << "calling"
                                                    << ""
                                                    << "calling" << 0 << 0;
    }

    void barsFollowTheCalls()
    {
        QFETCH(QStringList, calls);
        QFETCH(QString, mainPage);
        QFETCH(QString, callPage);
        QFETCH(QString, callPageScrolled);
        QFETCH(int, height);
        QFETCH(int, heightScrolled);
        // The flag passed to callBars below is true for the main page and the scrolled call page,
        // and false for the call page at rest.
        const VoIPState state = stateOf(calls);
        QCOMPARE(slotsOf(CoreViewRules::callBars(state, true)), mainPage);
        QCOMPARE(slotsOf(CoreViewRules::callBars(state, false)), callPage);
        QCOMPARE(slotsOf(CoreViewRules::callBars(state, true)), callPageScrolled);
        QCOMPARE(CoreViewRules::callBars(state, false).callPageHeight, height);
        QCOMPARE(CoreViewRules::callBars(state, true).callPageHeight, heightScrolled);
    }

    // The page opens by itself for a call that starts, never for a dialer call.
    void automaticOpening_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("opens");
        QTest::newRow("incoming") << "*A:in:connecting" << true;
        QTest::newRow("outgoing") << "*A:out:init" << true;
        QTest::newRow("dialer") << "*A:dialer:connecting" << false;
        QTest::newRow("ended") << "*A:in:ended" << false;
    }

    void automaticOpening()
    {
        QFETCH(QString, call);
        QFETCH(bool, opens);
        VoIPState state = stateOf({ call });
        // Without the automatic route flag no row may open the page, not even a ringing call. The
        // same state is then checked with the flag set, so the flag and the kind of call are
        // tested apart.
        QVERIFY(!CoreViewRules::callBars(state, true).autoOpenCallPage);
        state.isAutoRouteToCallView = true;
        QCOMPARE(CoreViewRules::callBars(state, true).autoOpenCallPage, opens);
    }

    void hangUpDeclinesOrEnds_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("declines");
        // An incoming call counts as declined even while talking. An outgoing one does so only in
        // init; from connecting on, hanging up ends it.
        QTest::newRow("incoming talking") << "*A:in:progress" << true;
        QTest::newRow("incoming ringing") << "*A:in:connecting" << true;
        QTest::newRow("outgoing talking") << "*A:out:progress" << false;
        QTest::newRow("outgoing init") << "*A:out:init" << true;
        QTest::newRow("outgoing connecting") << "*A:out:connecting" << false;
    }

    void hangUpDeclinesOrEnds()
    {
        QFETCH(QString, call);
        QFETCH(bool, declines);
        const VoIPState state = stateOf({ call });
        // The rule is given the active call, so each row needs its star.
        QCOMPARE(CoreViewRules::hangUpDeclines(state.activeCallItem()), declines);
    }

    // A custom status stands in the menu for the fixed status of its timer; chosen from a
    // row it takes that row's timer.
    void statusMenuRows()
    {
        // The timer picks the row: one day gives row 2, no timer gives row 3, and the fixed
        // one-hour status sits in row 1.
        const AppStatus lunch = AppStatus::customStatus(7, QStringLiteral("Lunch"), DndTimerValue::oneDay);
        QCOMPARE(CoreViewRules::menuRowId(lunch), 2);
        QCOMPARE(
            CoreViewRules::menuRowId(AppStatus::customStatus(8, QStringLiteral("Away"), std::nullopt)), 3);
        QCOMPARE(CoreViewRules::menuRowId(AppStatus::dnd1hStatus()), 1);
        // Taking row 1 changes the timer from one day to one hour while the status keeps its id 7,
        // so it is still the agent's own status.
        QVERIFY(CoreViewRules::withRowTimer(lunch, 1).dndTimerValue() == DndTimerValue::oneHour);
        // QCOMPARE needs both sides to have the same type, hence the explicit qint64.
        QCOMPARE(CoreViewRules::withRowTimer(lunch, 1).id(), qint64(7));
        QCOMPARE(CoreViewRules::badgeKind(lunch), QStringLiteral("dndAllDay"));
        QCOMPARE(CoreViewRules::badgeKind(AppStatus::onlineStatus()), QStringLiteral("dot"));
        QVERIFY(CoreViewRules::warnsOfDnd(AppStatus::dndStatus()));
        // Having a timer does not decide the warning: the custom status with one day warns, while
        // the fixed one-hour and one-day statuses do not.
        QVERIFY(CoreViewRules::warnsOfDnd(lunch));
        QVERIFY(!CoreViewRules::warnsOfDnd(AppStatus::dnd1hStatus()));
        QVERIFY(!CoreViewRules::warnsOfDnd(AppStatus::dnd1dStatus()));
        // Row 3 leads back to the status without a timer, matching the row that menuRowId gave for
        // a custom status without one.
        QVERIFY(CoreViewRules::fixedStatus(3) == AppStatus::dndStatus());
    }
};

QTEST_GUILESS_MAIN(TstCoreCallBars)
#include "tst_core_call_bars.moc"
