// Page budgets of the application's own window under an X server, run by hand (bench/pages/run),
// never by CI. One scenario per process, so that each memory figure starts from a fresh
// program:
//   telvano_pagebench SCENARIO [--messages N] [--dialogues N] [--idle-seconds S] [--choice-ms MS]
// Scenarios: main (sign-in page and signed-in memory, main page first frame after sign-in),
// call (call page open from the call bar), held (five held calls, idle CPU), idle and offline
// (signed in, the main page left alone with the internet check passing or failing: idle CPU
// and frames), dialogues (a list
// of N dialogues: first frame, scroll), chat (a chat of N messages: open, memory, scroll),
// emoji (the picker's search as typed), hostile (100 KB texts as the last messages of the
// dialogue list's rows, then arriving in an open chat and scrolled past: one word, line
// breaks, links, prose), sounds (calls taken and made with their sounds on a null-sink sound
// server, [--cycles N] of each: the window's longest frame gap, how soon the ringtone's
// stream goes after an answer). Each figure is printed as "figure NAME VALUE".
#include "page_desk.h"

#include "app/app_routes.h"
#include "app/malloc_arenas.h"
#include "app/scene_graph_backend.h"
#include "bloc/voip/voip_bloc.h"
#include "models/json.h"
#include "models/messenger/messenger_dialog_chat_message.h"
#include "support/process_resources.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QMutex>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

using namespace qv;
using namespace qv::bench;

namespace {

struct Options
{
    QString scenario;
    int messages = 10000;
    int dialogues = 5000;
    int idleSeconds = 30;
    int accountChoiceMs = 1000;
    int cycles = 200;
    double loadAtStart = 0;
};

void figure(const char *name, double value)
{
    std::printf("figure %s %.2f\n", name, value);
    std::fflush(stdout);
}

void memoryFigures(const char *prefix, PageDesk &desk)
{
    // What a settled page holds, not the transients of getting there.
    desk.settle();
    QTest::qWait(3000);
    const Memory memory = Memory::now();
    // QV_PAGEBENCH_SMAPS=FOLDER keeps the mappings behind each figure (PREFIX.smaps) to split it.
    const QString smapsFolder = qEnvironmentVariable("QV_PAGEBENCH_SMAPS");
    if (!smapsFolder.isEmpty()) {
        QFile mappings(QStringLiteral("/proc/self/smaps"));
        QFile kept(smapsFolder + QLatin1Char('/') + QLatin1String(prefix) + QStringLiteral(".smaps"));
        if (mappings.open(QIODevice::ReadOnly) && kept.open(QIODevice::WriteOnly | QIODevice::Truncate))
            kept.write(mappings.readAll());
    }
    figure(qPrintable(QStringLiteral("%1_rss_mb").arg(QLatin1String(prefix))), memory.rss);
    figure(qPrintable(QStringLiteral("%1_pss_mb").arg(QLatin1String(prefix))), memory.pss);
    figure(qPrintable(QStringLiteral("%1_uss_mb").arg(QLatin1String(prefix))), memory.uss);
}

double percentile(QList<double> values, double share)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(share * double(values.size()))));
}

double median(const QList<double> &values)
{
    return percentile(values, 0.5);
}

bool click(PageDesk &desk, const QString &name)
{
    if (!desk.waitFor([&] { return desk.item(name) != nullptr; }, 10000))
        return false;
    QTest::mouseClick(desk.window(), Qt::LeftButton, {}, desk.centre(name));
    return true;
}

/// Scrolls the list one screen per frame from where it is to one end (`towardsEnd`) and
/// reports each frame's time from the move to its swap.
QList<double> scrollToEnd(PageDesk &desk, QQuickItem *list, bool towardsEnd)
{
    QList<double> frames;
    // Bounded: a list that estimates the height of rows it has not made yet may move its
    // ends while it is scrolled.
    const int bound
        = 3 * int(list->property("contentHeight").toDouble() / std::max(1.0, list->height())) + 100;
    for (int step = 0; step < bound; ++step) {
        const bool done = list->property(towardsEnd ? "atYEnd" : "atYBeginning").toBool();
        if (done)
            break;
        const double top = list->property("originY").toDouble();
        const double bottom = top + list->property("contentHeight").toDouble() - list->height();
        const double y = list->property("contentY").toDouble();
        const double next
            = towardsEnd ? std::min(bottom, y + list->height()) : std::max(top, y - list->height());
        const double start = desk.clock().now();
        list->setProperty("contentY", next);
        const auto frame = desk.clock().frameAfter(start);
        if (!frame)
            break;
        frames << *frame - start;
        if (qEnvironmentVariableIsSet("QV_PAGEBENCH_TRACE") && step % 200 == 0)
            std::fprintf(stderr, "scroll %d y %.0f origin %.0f height %.0f\n", step, next, top,
                list->property("contentHeight").toDouble());
    }
    return frames;
}

void scrollFigures(const char *prefix, const QList<double> &frames)
{
    const auto name = [prefix](const char *what) {
        return QStringLiteral("%1_%2").arg(QLatin1String(prefix), QLatin1String(what)).toLatin1();
    };
    figure(name("scroll_frames"), double(frames.size()));
    figure(name("scroll_frame_median_ms"), median(frames));
    figure(name("scroll_frame_p99_ms"), percentile(frames, 0.99));
    figure(
        name("scroll_frame_max_ms"), frames.isEmpty() ? 0 : *std::max_element(frames.begin(), frames.end()));
    figure(name("scroll_frames_over_32ms"),
        double(std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 32; })));
}

int listCount(PageDesk &desk, const QString &name)
{
    QQuickItem *list = desk.item(name);
    return list ? list->property("count").toInt() : -1;
}

Json dialogue(int index, qint64 now)
{
    static const char *const kinds[] = { "telegram", "viber", "chat", "sms" };
    const std::string id = "p-" + std::to_string(index);
    return Json { { "id", id }, { "external_chat_id", "ext-" + id }, { "userName", "" },
        { "integrationName", kinds[index % 4] }, { "googleClientId", "GA1.1." + id },
        { "fio", "Client " + std::to_string(index) }, { "phone", "+38044" + std::to_string(1000000 + index) },
        { "lastMessage", "Does the annual plan include the call recordings?" },
        { "lastMessageMediaType", nullptr }, { "direction", index % 3 ? "1" : "0" },
        { "transferredByFio", nullptr }, { "lastMessageTime", now - qint64(index) * 60 },
        { "unreadCount", index % 5 } };
}

Json chatMessage(int index)
{
    MessengerDialogChatMessage::Fields f;
    f.id = QString::number(500000 + index);
    f.text = index % 7
        ? QStringLiteral("Message %1: does the annual plan include the call recordings?").arg(index)
        : QStringLiteral("Message %1: we looked at the plan with the team yesterday and would like "
                         "to know whether the recordings are kept for a year, and who may listen "
                         "to them.")
              .arg(index);
    f.timestamp = MessengerDialogChatMessageTimestamp(
        QDateTime::fromSecsSinceEpoch(1'765'000'000 - index * 600, Qt::UTC)
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz000")),
        3, QStringLiteral("UTC"));
    f.direction = index % 2 ? MessengerDialogChatMessageDirection::fromManager
                            : MessengerDialogChatMessageDirection::fromClient;
    return MessengerDialogChatMessage(f).toJson();
}

/// The dialogue "d-1001" answers with `count` messages, the whole history.
bool serveHistory(PageDesk &desk, int count)
{
    Json messages = Json::array();
    for (int i = 0; i < count; ++i)
        messages.push_back(chatMessage(i));
    const Json page { { "messages", messages }, { "client", "ext-d-1001" }, { "fio", "Marta Kovalenko" },
        { "phone", "+380441230007" }, { "smsNumber", nullptr }, { "needIntroduce", false },
        { "isLastMessages", true } };
    return desk.service().setFault(QStringLiteral("getClientHistoryMessages"), Json { { "result", page } });
}

bool showMessengers(PageDesk &desk)
{
    return click(desk, QStringLiteral("navItem0"))
        && desk.waitFor([&] { return desk.item(QStringLiteral("messengerDialogList")) != nullptr; }, 10000);
}

/// Prints a span on the monotonic clock, for a profile taken with
/// `perf record -k CLOCK_MONOTONIC` (perf report --time START,END).
void traceSpan(PageDesk &desk, const char *name, double from, double to)
{
    if (!qEnvironmentVariableIsSet("QV_PAGEBENCH_TRACE"))
        return;
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double nowS = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    const double ago = (desk.clock().now() - from) / 1000;
    std::fprintf(stderr, "%s span %.6f,%.6f\n", name, nowS - ago, nowS - ago + (to - from) / 1000);
}

/// Opens the chat of "d-1001" from the list; its figures when `timed`.
bool openChat(PageDesk &desk, int count, bool timed)
{
    if (!showMessengers(desk)
        || !desk.waitFor([&] { return desk.item(QStringLiteral("messengerTile_d-1001")); }))
        return false;
    desk.settle();
    QTest::qWait(500);
    const double start = desk.clock().now();
    click(desk, QStringLiteral("messengerTile_d-1001"));
    const auto page
        = desk.clock().frameWhen([&] { return desk.item(QStringLiteral("messageList")) != nullptr; });
    if (!page)
        return false;
    const auto shown = count == 0
        ? page
        : desk.clock().frameWhen(
            [&] { return listCount(desk, QStringLiteral("messageList")) >= count; }, 30000);
    if (!shown)
        return false;
    if (timed) {
        figure("chat_page_first_frame_ms", *page - start);
        figure("chat_messages_first_frame_ms", *shown - start);
        traceSpan(desk, "chat page", start, *page);
        traceSpan(desk, "chat messages", *page, *shown);
    }
    return true;
}

int mainScenario(PageDesk &desk)
{
    if (!desk.startAtSignIn())
        return 1;
    memoryFigures("sign_in", desk);
    double authorised = 0;
    double frame = 0;
    if (!desk.signIn(&authorised, &frame))
        return 1;
    figure("main_first_frame_ms", frame - authorised);
    traceSpan(desk, "main page", authorised, frame);
    memoryFigures("main", desk);
    return 0;
}

int callScenario(PageDesk &desk)
{
    if (!desk.startAtSignIn() || !desk.signIn())
        return 1;
    desk.lineUp();
    FakeSipCall *call = desk.incoming(QStringLiteral("bench-1"), QStringLiteral("380501234567"));
    if (!desk.waitFor([&] { return desk.item(QStringLiteral("callView")) != nullptr; }))
        return 1;
    desk.voip()->accept(QStringLiteral("bench-1"));
    if (!desk.waitFor([&] { return call->answerCount == 1; }))
        return 1;
    call->emitReport(SipCallEvent::confirmed);
    QList<double> opens;
    for (int round = 0; round < 6; ++round) {
        desk.navigator()->popToFirst();
        if (!desk.waitFor([&] {
                return desk.item(QStringLiteral("activeCallBar")) && !desk.item(QStringLiteral("callView"));
            }))
            return 1;
        desk.settle();
        QTest::qWait(500);
        const double start = desk.clock().now();
        click(desk, QStringLiteral("activeCallBar"));
        const auto frame
            = desk.clock().frameWhen([&] { return desk.item(QStringLiteral("callView")) != nullptr; });
        if (!frame)
            return 1;
        opens << *frame - start;
        desk.settle();
    }
    figure("call_page_first_open_ms", opens.first());
    figure("call_page_open_median_ms", median(opens.mid(1)));
    return 0;
}

/// The sound server's playback streams, polled on a thread of their own every 10 ms (pactl is a
/// process of its own; the window's thread is not held up by it): when the count last changed.
class StreamWatch
{
public:
    explicit StreamWatch(const test::PulseServer &pulse, FrameClock &clock)
        : m_thread([this, &pulse, &clock] {
            while (!m_stop) {
                const QString listed = pulse.pactl(
                    { QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs") });
                const int count = int(listed.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
                const double at = clock.now();
                {
                    QMutexLocker lock(&m_lock);
                    if (count != m_count)
                        m_changedAt = at;
                    m_count = count;
                }
                QThread::msleep(10);
            }
        })
    { }
    ~StreamWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    /// The number of streams and when it became that.
    std::pair<int, double> now() const
    {
        QMutexLocker lock(&m_lock);
        return { m_count, m_changedAt };
    }

private:
    mutable QMutex m_lock;
    int m_count = -1;
    double m_changedAt = 0;
    std::atomic_bool m_stop { false };
    std::thread m_thread;
};

/// 200 calls taken and 200 made, each with its sounds on the app's own player over a
/// null-sink sound server, while the window draws a frame after every frame (as during an
/// animation): the longest time between two frames (the window's thread held up), and how
/// soon after an answer the ringtone's stream leaves the sound server.
int soundsScenario(PageDesk &desk, const Options &options)
{
    // The account without after-call wrap-up: its status would decline the next call.
    desk.setAccount(1);
    int cycle = 0;
    const auto stepFailed = [&cycle](const char *what) {
        std::fprintf(stderr, "sounds: cycle %d: %s\n", cycle, what);
        return 1;
    };
    if (!desk.startAtSignIn() || !desk.signIn())
        return stepFailed("sign-in");
    desk.lineUp();
    desk.settle();
    QQuickWindow *window = desk.window();
    // A frame after every frame: a window that is held up shows as a gap between two.
    const auto pump = QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [window] { window->update(); }, Qt::QueuedConnection);
    window->update();
    StreamWatch streams(desk.pulse(), desk.clock());
    QList<double> swaps;
    QList<double> ringtoneGone;
    const double start = desk.clock().now();
    const auto streamsAre = [&](int count) { return streams.now().first == count; };
    for (; cycle < options.cycles; ++cycle) {
        // Taken: it rings, the agent answers, the ringtone stops, the caller hangs up.
        const QString in = QStringLiteral("in-%1").arg(cycle);
        FakeSipCall *call = desk.incoming(in, QStringLiteral("38050%1").arg(1000000 + cycle));
        if (!desk.waitFor([&] { return streamsAre(1); }))
            return stepFailed("ringtone never reached the sound server");
        QTest::qWait(200);
        desk.voip()->accept(in);
        if (!desk.waitFor([&] { return call->answerCount == 1; }))
            return stepFailed("no answer");
        const double answered = desk.clock().now();
        call->emitReport(SipCallEvent::confirmed);
        if (!desk.waitFor([&] { return streamsAre(0); }))
            return stepFailed("ringtone stayed on the sound server");
        ringtoneGone << streams.now().second - answered;
        QTest::qWait(100);
        call->emitReport(SipCallEvent::ended, 200, SipOriginator::remote);
        if (!desk.waitFor([&] { return desk.voip()->state().calls.isEmpty(); }))
            return stepFailed("taken call not ended");
        // Made: the far end rings (the ringing tone), answers (the start beep, stopped half a
        // second later, after it has played to its end), and hangs up (the end beep).
        const size_t placed = desk.agent()->placedCalls.size();
        desk.voip()->callNumber(QStringLiteral("38060%1").arg(1000000 + cycle));
        if (!desk.waitFor([&] { return desk.agent()->placedCalls.size() > placed; }))
            return stepFailed("no call placed");
        FakeSipCall *out = desk.agent()->placedCalls.back().call;
        if (!out)
            return stepFailed("no placed call");
        out->emitReport(SipCallEvent::progress, 180, SipOriginator::remote);
        if (!desk.waitFor([&] { return streamsAre(1); }))
            return stepFailed("ringing tone never reached the sound server");
        QTest::qWait(200);
        out->emitReport(SipCallEvent::confirmed);
        QTest::qWait(700);
        out->emitReport(SipCallEvent::ended, 200, SipOriginator::remote);
        if (!desk.waitFor([&] { return desk.voip()->state().calls.isEmpty() && streamsAre(0); }))
            return stepFailed("made call not ended or a sound stayed");
        QTest::qWait(700);
        // The call page closes three seconds after the last call; it is closed at once.
        desk.voip()->closeCallView(false);
    }
    const double end = desk.clock().now();
    QObject::disconnect(pump);
    swaps = desk.clock().swapsBetween(start, end);
    QList<double> gaps;
    for (qsizetype i = 1; i < swaps.size(); ++i)
        gaps << swaps[i] - swaps[i - 1];
    if (gaps.isEmpty())
        return stepFailed("no frames");
    std::printf(
        "conditions: %d cycles of a call taken (ringtone) and a call made (ringing tone, start and end "
        "beeps), the app's own player on a private PulseAudio server with a null sink, the window "
        "redrawn after every frame; %d cores, load average at the start %.2f\n",
        options.cycles, QThread::idealThreadCount(), options.loadAtStart);
    figure("sounds_frames", double(swaps.size()));
    figure("sounds_frame_gap_max_ms", *std::max_element(gaps.begin(), gaps.end()));
    figure("sounds_frame_gap_p99_ms", percentile(gaps, 0.99));
    figure("sounds_frame_gaps_over_50ms",
        double(std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 50; })));
    figure("sounds_ringtone_gone_median_ms", median(ringtoneGone));
    figure("sounds_ringtone_gone_max_ms", *std::max_element(ringtoneGone.begin(), ringtoneGone.end()));
    return 0;
}

/// Once the page has settled: the CPU the process takes and the frames it draws while left
/// alone for the idle time.
void idleFigures(PageDesk &desk, const Options &options, const char *cpuFigure, const char *framesFigure)
{
    desk.settle();
    QTest::qWait(3000);
    int frames = 0;
    QObject::connect(desk.window(), &QQuickWindow::frameSwapped, desk.window(), [&frames] { ++frames; });
    const double cpu = test::ProcessResources::cpuSeconds();
    const double start = desk.clock().now();
    // A plain event loop: QTest::qWait would wake the program a hundred times a second.
    QEventLoop idle;
    QTimer::singleShot(options.idleSeconds * 1000, &idle, &QEventLoop::quit);
    idle.exec();
    const double seconds = (desk.clock().now() - start) / 1000;
    figure(cpuFigure, 100 * (test::ProcessResources::cpuSeconds() - cpu) / seconds);
    figure(framesFigure, frames / seconds);
}

int heldScenario(PageDesk &desk, const Options &options)
{
    if (!desk.startAtSignIn() || !desk.signIn())
        return 1;
    desk.lineUp();
    for (int i = 1; i <= 5; ++i) {
        const QString id = QStringLiteral("held-%1").arg(i);
        FakeSipCall *call = desk.incoming(id, QStringLiteral("38050123456%1").arg(i));
        if (!desk.waitFor([&] { return desk.voip()->state().callsCount() >= i; }))
            return 1;
        desk.voip()->accept(id);
        if (!desk.waitFor([&] { return call->answerCount == 1; }))
            return 1;
        call->emitReport(SipCallEvent::confirmed);
        QTest::qWait(100);
        desk.voip()->hold(id);
        if (!desk.waitFor([&] { return call->holdCount == 1; }))
            return 1;
        QTest::qWait(100);
    }
    if (!desk.item(QStringLiteral("callView")))
        click(desk, QStringLiteral("activeCallBar"));
    if (!desk.waitFor([&] { return desk.item(QStringLiteral("callView")) != nullptr; }))
        return 1;
    idleFigures(desk, options, "held_idle_cpu_percent", "held_idle_frames_per_s");
    return 0;
}

/// Signed in, the line registered, the main page left alone: its idle CPU and frames, with
/// the internet check finding the internet or not (the service and the line answer either
/// way; without it the "No internet connection" dialog is up).
int idleScenario(PageDesk &desk, const Options &options, bool online)
{
    desk.setInternetReachable(online);
    if (!desk.startAtSignIn() || !desk.signIn())
        return 1;
    desk.lineUp();
    if (!online
        && !desk.waitFor([&] { return desk.item(QStringLiteral("lostConnectionDialog")) != nullptr; }))
        return 1;
    if (online)
        idleFigures(desk, options, "online_idle_cpu_percent", "online_idle_frames_per_s");
    else
        idleFigures(desk, options, "offline_idle_cpu_percent", "offline_idle_frames_per_s");
    return 0;
}

int dialoguesScenario(PageDesk &desk, const Options &options)
{
    if (!desk.startAtSignIn())
        return 1;
    Json dialogues = Json::array();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < options.dialogues; ++i)
        dialogues.push_back(dialogue(i, now));
    if (!desk.service().setFault(
            QStringLiteral("getOpenedDialogsByManager"), Json { { "result", dialogues } })
        || !desk.signIn())
        return 1;
    // The dialer's tab first, so that the list is made when its tab is chosen.
    click(desk, QStringLiteral("navItem2"));
    desk.settle();
    QTest::qWait(2000);
    const double start = desk.clock().now();
    click(desk, QStringLiteral("navItem0"));
    const auto frame = desk.clock().frameWhen(
        [&] { return listCount(desk, QStringLiteral("messengerDialogList")) >= options.dialogues; }, 30000);
    if (!frame)
        return 1;
    figure("dialogues_first_frame_ms", *frame - start);
    desk.settle();
    QTest::qWait(500);
    QQuickItem *list = desk.item(QStringLiteral("messengerDialogList"));
    QList<double> frames = scrollToEnd(desk, list, true);
    frames += scrollToEnd(desk, list, false);
    scrollFigures("dialogues", frames);
    return 0;
}

int chatScenario(PageDesk &desk, const Options &options)
{
    if (!desk.startAtSignIn() || !serveHistory(desk, options.messages) || !desk.signIn())
        return 1;
    if (!openChat(desk, options.messages, true))
        return 1;
    memoryFigures("chat", desk);
    if (options.messages == 0)
        return 0;
    QQuickItem *list = desk.item(QStringLiteral("messageList"));
    // Newest at the bottom: up to the oldest, then back down.
    QList<double> frames = scrollToEnd(desk, list, false);
    frames += scrollToEnd(desk, list, true);
    scrollFigures("chat", frames);
    return 0;
}

/// The longest time the user-interface thread was busy without turning to its event loop,
/// while it runs: a frame cannot be made meanwhile.
class StallWatch
{
public:
    StallWatch()
    {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            m_longest = std::max(m_longest, double(m_clock.nsecsElapsed()) / 1e6);
            m_clock.restart();
        });
        m_clock.start();
        m_timer.start();
    }
    double longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_longest = 0;
};

Json hostileFrame(const QString &id, const QString &text)
{
    const QString now
        = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz000"));
    return Json { { "event", "message_from_vesk" },
        { "text",
            { { "dialog_id", "d-1001" }, { "client", "Marta Kovalenko" },
                { "lastMessage",
                    Json::array({ { { "message_id", id.toStdString() }, { "text", text.toStdString() },
                        { "system", false }, { "direction", 1 }, { "dialog_session_id", "" },
                        { "timestamp",
                            { { "date", now.toStdString() }, { "timezone_type", 3 },
                                { "timezone", "UTC" } } } } }) } } } };
}

/// The dialogue list whose dialogues' last messages are the hostile texts: the list tab's
/// first frame and the frames scrolling it, each row made as it comes into view.
bool hostileListFigures(PageDesk &desk)
{
    click(desk, QStringLiteral("navItem2"));
    desk.settle();
    QTest::qWait(2000);
    const double start = desk.clock().now();
    click(desk, QStringLiteral("navItem0"));
    const auto frame = desk.clock().frameWhen(
        [&] { return listCount(desk, QStringLiteral("messengerDialogList")) > 0; }, 30000);
    if (!frame)
        return false;
    QQuickItem *list = desk.item(QStringLiteral("messengerDialogList"));
    QQuickItem *content = list->property("contentItem").value<QQuickItem *>();
    int made = 0;
    for (QQuickItem *row : content->childItems())
        made += row->objectName().startsWith(QStringLiteral("messengerTile_")) ? 1 : 0;
    figure("hostile_list_first_frame_ms", *frame - start);
    figure("hostile_list_rows_in_first_frame", made);
    figure("hostile_list_row_ms", (*frame - start) / std::max(1, made));
    desk.settle();
    QTest::qWait(500);
    StallWatch watch;
    QList<double> frames = scrollToEnd(desk, list, true);
    frames += scrollToEnd(desk, list, false);
    figure("hostile_list_scroll_frame_max_ms",
        frames.isEmpty() ? 0 : *std::max_element(frames.begin(), frames.end()));
    figure("hostile_list_scroll_stall_ms", watch.longestMs());
    return true;
}

int hostileScenario(PageDesk &desk)
{
    const QString prose = QStringLiteral(
        "Good morning! I ordered the annual plan last week and would like to know when the invoice "
        "arrives, and whether the call recordings are kept for twelve months as your page says. ");
    const QList<QPair<const char *, QString>> kinds {
        { "word", QString(100000, QLatin1Char('x')) },
        { "breaks", QStringLiteral("a\n").repeated(50000) },
        { "links", QStringLiteral("a.com ").repeated(17000) },
        { "prose", prose.repeated(100000 / int(prose.size())) },
    };
    // Thirty-two dialogues whose last messages are those texts, "d-1001" (whose chat opens
    // below) first in the list: the service lists the newest last.
    Json dialogues = Json::array();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int i = 31; i >= 0; --i) {
        Json row = dialogue(i, now);
        row["lastMessage"] = kinds.at(i % kinds.size()).second.toStdString();
        if (i == 0)
            row["id"] = "d-1001";
        dialogues.push_back(std::move(row));
    }
    if (!desk.startAtSignIn()
        || !desk.service().setFault(
            QStringLiteral("getOpenedDialogsByManager"), Json { { "result", dialogues } })
        || !desk.signIn() || !hostileListFigures(desk) || !openChat(desk, 1, false))
        return 1;
    desk.settle();
    QTest::qWait(1000);
    QQuickItem *list = desk.item(QStringLiteral("messageList"));
    if (!list)
        return 1;
    const QString only = qEnvironmentVariable("QV_PAGEBENCH_HOSTILE");
    for (const auto &[name, text] : kinds) {
        if (!only.isEmpty() && only != QLatin1String(name))
            continue;
        const int before = listCount(desk, QStringLiteral("messageList"));
        double arrival = 0;
        double stall = 0;
        {
            StallWatch watch;
            const double start = desk.clock().now();
            if (desk.service().sendEvent(QStringLiteral("chat"),
                    hostileFrame(QStringLiteral("hostile-") + QLatin1String(name), text))
                != 1)
                return 1;
            const auto shown = desk.clock().frameWhen(
                [&] { return listCount(desk, QStringLiteral("messageList")) > before; }, 30000);
            if (!shown)
                return 1;
            arrival = *shown - start;
            // What follows the first frame (the links found on a worker, the editor under the
            // pointer) is counted too.
            QTest::qWait(1500);
            stall = watch.longestMs();
        }
        // Up past the message, a screen a frame, and back to the newest.
        StallWatch watch;
        QList<double> frames;
        for (int step = -8; step <= 8; ++step) {
            const double top = list->property("originY").toDouble();
            const double bottom = top + list->property("contentHeight").toDouble() - list->height();
            const double y = list->property("contentY").toDouble();
            const double next
                = step < 0 ? std::max(top, y - list->height()) : std::min(bottom, y + list->height());
            const double at = desk.clock().now();
            list->setProperty("contentY", next);
            const auto frame = desk.clock().frameAfter(at, 30000);
            if (!frame)
                return 1;
            frames << *frame - at;
        }
        figure(qPrintable(QStringLiteral("hostile_%1_arrival_ms").arg(QLatin1String(name))), arrival);
        figure(qPrintable(QStringLiteral("hostile_%1_arrival_stall_ms").arg(QLatin1String(name))), stall);
        figure(qPrintable(QStringLiteral("hostile_%1_scroll_frame_max_ms").arg(QLatin1String(name))),
            frames.isEmpty() ? 0 : *std::max_element(frames.begin(), frames.end()));
        figure(qPrintable(QStringLiteral("hostile_%1_scroll_stall_ms").arg(QLatin1String(name))),
            watch.longestMs());
    }
    return 0;
}

int emojiScenario(PageDesk &desk)
{
    if (!desk.startAtSignIn() || !desk.signIn() || !openChat(desk, 1, false))
        return 1;
    desk.settle();
    // The agent starts writing, then reaches for an emoji.
    if (!click(desk, QStringLiteral("messageInput")))
        return 1;
    QTest::qWait(2000);
    const double start = desk.clock().now();
    if (!click(desk, QStringLiteral("emojiButton")))
        return 1;
    const auto opened
        = desk.clock().frameWhen([&] { return desk.item(QStringLiteral("emojiGrid")) != nullptr; });
    if (!opened)
        return 1;
    figure("emoji_panel_open_ms", *opened - start);
    QTest::qWait(500);
    click(desk, QStringLiteral("emojiSearch"));
    QTest::qWait(200);
    QList<double> keys;
    const QString typed = QStringLiteral("smiling face");
    for (const QChar c : typed) {
        const double at = desk.clock().now();
        QTest::keyClick(desk.window(), c.toLatin1());
        const auto frame = desk.clock().frameAfter(at);
        if (!frame)
            return 1;
        keys << *frame - at;
        QTest::qWait(120);
    }
    for (qsizetype i = 0; i < typed.size(); ++i) {
        const double at = desk.clock().now();
        QTest::keyClick(desk.window(), Qt::Key_Backspace);
        const auto frame = desk.clock().frameAfter(at);
        if (!frame)
            return 1;
        keys << *frame - at;
        QTest::qWait(120);
    }
    if (qEnvironmentVariableIsSet("QV_PAGEBENCH_TRACE")) {
        for (qsizetype i = 0; i < keys.size(); ++i)
            std::fprintf(stderr, "emoji key %lld %.1f ms\n", static_cast<long long>(i), keys[i]);
    }
    figure("emoji_key_median_ms", median(keys));
    figure("emoji_key_max_ms", *std::max_element(keys.begin(), keys.end()));
    return 0;
}

Options parse(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        const int value = arguments.value(i + 1).toInt();
        if (a == QLatin1String("--messages"))
            options.messages = value, ++i;
        else if (a == QLatin1String("--dialogues"))
            options.dialogues = value, ++i;
        else if (a == QLatin1String("--idle-seconds"))
            options.idleSeconds = value, ++i;
        else if (a == QLatin1String("--choice-ms"))
            options.accountChoiceMs = value, ++i;
        else if (a == QLatin1String("--cycles"))
            options.cycles = value, ++i;
        else
            options.scenario = a;
    }
    return options;
}

} // namespace

int main(int argc, char *argv[])
{
    // As the application does.
    MallocArenas::limit();
    QGuiApplication app(argc, argv);
    // The renderer the application itself picks: the software one where there is no GPU.
    const bool software = SceneGraphBackend::choose();
    Options options = parse(QCoreApplication::arguments());
    double loads[1] = { 0 };
    if (getloadavg(loads, 1) == 1)
        options.loadAtStart = loads[0];
    PageDesk desk;
    desk.setAccountChoiceMs(options.accountChoiceMs);
    int code = 2;
    if (options.scenario == QLatin1String("main"))
        code = mainScenario(desk);
    else if (options.scenario == QLatin1String("call"))
        code = callScenario(desk);
    else if (options.scenario == QLatin1String("held"))
        code = heldScenario(desk, options);
    else if (options.scenario == QLatin1String("idle"))
        code = idleScenario(desk, options, true);
    else if (options.scenario == QLatin1String("offline"))
        code = idleScenario(desk, options, false);
    else if (options.scenario == QLatin1String("dialogues"))
        code = dialoguesScenario(desk, options);
    else if (options.scenario == QLatin1String("chat"))
        code = chatScenario(desk, options);
    else if (options.scenario == QLatin1String("emoji"))
        code = emojiScenario(desk);
    else if (options.scenario == QLatin1String("hostile"))
        code = hostileScenario(desk);
    else if (options.scenario == QLatin1String("sounds"))
        code = soundsScenario(desk, options);
    else
        std::fprintf(stderr,
            "usage: telvano_pagebench main|call|held|idle|offline|dialogues|chat|emoji|hostile|sounds "
            "[--messages "
            "N] "
            "[--dialogues N] [--idle-seconds S] [--choice-ms MS] [--cycles N]\n");
    if (code == 1)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(options.scenario),
            qPrintable(desk.error().isEmpty() ? QStringLiteral("a step timed out") : desk.error()));
    figure("software_renderer", software ? 1 : 0);
    return code;
}
