// Message times: read in the zone the service names (its offset on that very day), shown in
// local time. The computer's zone here is Kyiv: +02:00 in winter, +03:00 in summer.

#include "models/messenger/message_time.h"

#include <QTest>
#include <QTimeZone>

#include <ctime>

using namespace qv;

/// The wall time of a date-time, whatever its form.
const QString wallForm = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

// The rows of localTime() hold only in the zone that main() sets, so this class has to be run
// through that main().
class TstMessageTime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each date is wall time in the given zone unless it carries an offset of its own. An empty
    // local column means the date must be refused.
    void localTime_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("local");
        QTest::newRow("UTC in winter") << "2026-12-15 09:30:00.000000"
                                       << "UTC"
                                       << "2026-12-15 11:30";
        QTest::newRow("UTC in summer") << "2026-07-01 09:30:00.000000"
                                       << "UTC"
                                       << "2026-07-01 12:30";
        // The clocks go forward at 01:00 UTC on 29 March. 23:30 UTC on the 28th is still at +2 and
        // gives 01:30; a day later +3 gives 02:30. Using today's offset for both would fail one of
        // the rows.
        QTest::newRow("UTC the day before the clocks go forward") << "2026-03-28 23:30:00.000000"
                                                                  << "UTC"
                                                                  << "2026-03-29 01:30";
        QTest::newRow("UTC the day after the clocks go forward") << "2026-03-29 23:30:00.000000"
                                                                 << "UTC"
                                                                 << "2026-03-30 02:30";
        // 09:30 in Berlin at +2 is 07:30 UTC, and +3 makes it 10:30. The winter row gives 10:30 as
        // well, since both zones are then one hour lower.
        QTest::newRow("zone name in summer") << "2026-07-01 09:30:00.000000"
                                             << "Europe/Berlin"
                                             << "2026-07-01 10:30";
        QTest::newRow("zone name in winter") << "2026-12-01 09:30:00.000000"
                                             << "Europe/Berlin"
                                             << "2026-12-01 10:30";
        // 10:00 at +05:00 is 05:00 UTC, shown as 07:00 at +2.
        QTest::newRow("offset") << "2026-12-15 10:00:00.000000"
                                << "+05:00"
                                << "2026-12-15 07:00";
        // A negative offset is added to reach UTC: 10:00 becomes 13:30 UTC and 15:30 local. The
        // colon is optional.
        QTest::newRow("negative offset") << "2026-12-15 10:00:00"
                                         << "-0330"
                                         << "2026-12-15 15:30";
        QTest::newRow("no zone is UTC") << "2026-12-15 09:30:00.000000"
                                        << ""
                                        << "2026-12-15 11:30";
        QTest::newRow("unknown abbreviation is UTC") << "2026-12-15 09:30:00"
                                                     << "XYZ"
                                                     << "2026-12-15 11:30";
        // The offset inside the date wins over the zone column: 09:30 at +02:00 is 07:30 UTC, so
        // 10:30 local and not 12:30.
        QTest::newRow("the date's own offset") << "2026-07-01T09:30:00+02:00"
                                               << "UTC"
                                               << "2026-07-01 10:30";
        QTest::newRow("milliseconds with T") << "2026-07-01T09:30:00.123"
                                             << "UTC"
                                             << "2026-07-01 12:30";
        QTest::newRow("not a date") << "yesterday"
                                    << "UTC"
                                    << "";
        // An impossible day is refused, not rolled over into March.
        QTest::newRow("no such day") << "2026-02-30 10:00:00"
                                     << "UTC"
                                     << "";
        QTest::newRow("one digit of fraction") << "2026-12-15 09:30:00.5"
                                               << "UTC"
                                               << "2026-12-15 11:30";
        // 09:30 at -03:30 is 13:00 UTC and 16:00 local; the +05:00 of the zone column has no
        // effect.
        QTest::newRow("own offset without colon beats the zone") << "2026-07-01 09:30:00-0330"
                                                                 << "+05:00"
                                                                 << "2026-07-01 16:00";
        QTest::newRow("own Z beats the zone") << "2026-12-15 09:30:00.000Z"
                                              << "Europe/Berlin"
                                              << "2026-12-15 11:30";
        QTest::newRow("blanks around") << "  2026-12-15 09:30:00  "
                                       << " UTC "
                                       << "2026-12-15 11:30";
        QTest::newRow("minutes only") << "2026-12-15T09:30"
                                      << "UTC"
                                      << "2026-12-15 11:30";
        // At 00:30 on the day of the change Berlin is still at +2, so this is 22:30 UTC the
        // evening before, and local time is still at +3.
        QTest::newRow("zone name across the autumn change") << "2026-10-25 00:30:00.000000"
                                                            << "Europe/Berlin"
                                                            << "2026-10-25 01:30";
    }

    void localTime()
    {
        QFETCH(QString, date);
        QFETCH(QString, zone);
        QFETCH(QString, local);
        const QDateTime shown = messageLocalTime(date, zone);
        if (local.isEmpty()) {
            QVERIFY(!shown.isValid());
            return;
        }
        QVERIFY(shown.isValid());
        // Local wall time: the offset is the computer's own at that moment.
        QCOMPARE(shown.offsetFromUtc(), shown.toLocalTime().offsetFromUtc());
        QCOMPARE(shown.toString(QStringLiteral("yyyy-MM-dd HH:mm")), local);
    }

    // Every quarter hour of a year, in UTC and in a named zone, reads as Qt's own conversion
    // of that moment: the fast reading of the service's usual form agrees across both of the
    // year's clock changes, here and in the named zone.
    void agreesWithQtAcrossTheYear_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::newRow("UTC") << "UTC";
        QTest::newRow("offset") << "+05:30";
        QTest::newRow("zone name") << "Europe/Berlin";
    }

    void agreesWithQtAcrossTheYear()
    {
        QFETCH(QString, zone);
        // A zone text starting with + is taken as 5 * 3600 + 1800 seconds, that is +05:30,
        // whatever it says. A row with another offset needs this line changed too.
        const QTimeZone named = zone == u"UTC" ? QTimeZone::utc()
            : zone.startsWith(u'+')            ? QTimeZone(5 * 3600 + 1800)
                                               : QTimeZone(zone.toUtf8());
        QVERIFY(named.isValid());
        const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        // The step is seven quarter hours, 1 h 45 min, which gives 5006 moments. With it no sample
        // falls between 02:00 and 03:00 in Berlin on a day of change: the neighbours are 01:32:03
        // and 03:17:03. Another step may hit wall times that occur twice or not at all.
        for (int quarter = 0; quarter < 365 * 96; quarter += 7) {
            const QDateTime wallUtc = start.addSecs(qint64(quarter) * 900 + 123);
            // The date and time of wallUtc are taken as bare wall time and placed in the named
            // zone; its UTC label is only there for steady counting.
            const QDateTime expected = QDateTime(wallUtc.date(), wallUtc.time(), named).toLocalTime();
            // The literal zeros after the milliseconds give the six fraction digits of the
            // service's form.
            const QString text = wallUtc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz000"));
            const QDateTime shown = messageLocalTime(text, zone);
            // QDateTime's comparison looks only at the moment, so a result left in UTC would pass
            // it. Offset and wall time are therefore compared as well.
            if (shown != expected || shown.offsetFromUtc() != expected.offsetFromUtc()
                || shown.toString(wallForm) != expected.toString(wallForm))
                QFAIL(qPrintable(QStringLiteral("%1 %2: %3 instead of %4")
                                     .arg(text, zone, shown.toString(Qt::ISODateWithMs),
                                         expected.toString(Qt::ISODateWithMs))));
        }
    }

    // The local offset is right to the millisecond on both sides of the local clock changes
    // (the offsets are kept per quarter hour of UTC, and read once per quarter hour).
    void localOffsetAtTheClockChanges_data()
    {
        QTest::addColumn<QDateTime>("change");
        // Both changes happen at 01:00 UTC, on the last Sunday of March and of October.
        QTest::newRow("spring") << QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC);
        QTest::newRow("autumn") << QDateTime(QDate(2026, 10, 25), QTime(1, 0), Qt::UTC);
    }

    void localOffsetAtTheClockChanges()
    {
        QFETCH(QDateTime, change);
        // These are the moments just before the preceding quarter hour, one millisecond before the
        // change, at it, one after it, and the last millisecond of the first new quarter hour.
        for (const qint64 ms : { -900'001LL, -1LL, 0LL, 1LL, 899'999LL }) {
            const QDateTime moment = change.addMSecs(ms);
            const QString text = moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz000"));
            const QDateTime shown = messageLocalTime(text, QStringLiteral("UTC"));
            const QDateTime expected = moment.toLocalTime();
            QCOMPARE(shown, expected);
            QCOMPARE(shown.offsetFromUtc(), expected.offsetFromUtc());
            QCOMPARE(shown.toString(wallForm), expected.toString(wallForm));
        }
        // The two sides differ: the test does cross a change.
        QVERIFY(change.addMSecs(-1).toLocalTime().offsetFromUtc() != change.toLocalTime().offsetFromUtc());
    }

    // What this program writes for its own new messages reads back as the same local time.
    void ownTimestamp()
    {
        const MessengerDialogChatMessageTimestamp now = MessengerDialogChatMessageTimestamp::now();
        const QDateTime shown = messageLocalTime(now);
        // Five seconds allow for a slow run, while a zone that was ignored would show up as hours.
        QVERIFY(qAbs(shown.secsTo(QDateTime::currentDateTime())) < 5);
    }
};

int main(int argc, char **argv)
{
    // The zone must be set before the first time conversion, and tzset() makes the C library read
    // it again. Otherwise the expected local times would depend on the computer running the test.
    qputenv("TZ", "Europe/Kiev");
    tzset();
    QCoreApplication app(argc, argv);
    TstMessageTime test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_message_time.moc"
