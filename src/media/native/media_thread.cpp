/*
 * Owns a thread that runs a GLib main loop on a private context, and hands work to it. post()
 * wraps a task in a one-shot source, which the loop runs and then frees; runAndWait() builds on it
 * by blocking until the task has signalled. The sound server objects are created lazily without a
 * lock, so they belong to the media thread, and run() releases them there once the loop has quit.
 */
#include "media/native/media_thread.h"

#include "media/native/media_clock.h"
#include "media/native/pulse_connection.h"
#include "media/native/pulse_devices.h"

#include <glib.h>
#include <pthread.h>

#include <condition_variable>
#include <mutex>

namespace qv::native {

namespace {

using Task = std::function<void()>;

gboolean runTask(gpointer data)
{
    (*static_cast<Task *>(data))();
    return G_SOURCE_REMOVE;
}

void freeTask(gpointer data)
{
    delete static_cast<Task *>(data);
}

} // namespace

MediaThread::MediaThread()
    : m_context(g_main_context_new())
    , m_loop(g_main_loop_new(m_context, FALSE))
    , m_clock(std::make_unique<MediaClock>(m_context))
{
    // Started last, since run() uses the context and the loop at once.
    m_thread = std::thread([this] { run(); });
}

MediaThread::~MediaThread()
{
    // The loop quits from inside, so that every task posted before runs first.
    post([this] { g_main_loop_quit(m_loop); });
    m_thread.join();
    // The clock's timers are attached to the context, so it goes after the join, when no tick can
    // be running, and before the context is released.
    m_clock.reset();
    g_main_loop_unref(m_loop);
    g_main_context_unref(m_context);
}

std::shared_ptr<MediaThread> MediaThread::shared()
{
    static std::mutex mutex;
    // Weak, so that this static does not keep the thread alive; once the last holder is gone, the
    // next call starts a new one.
    static std::weak_ptr<MediaThread> current;
    std::lock_guard lock(mutex);
    if (auto thread = current.lock())
        return thread;
    auto thread = std::make_shared<MediaThread>();
    current = thread;
    return thread;
}

void MediaThread::run()
{
    pthread_setname_np(pthread_self(), "qv-media");
    // Async GLib work started here (name lookups) reports back on this thread.
    g_main_context_push_thread_default(m_context);
    g_main_loop_run(m_loop);
    // Sources that their owners removed late still run their clean-up here.
    while (g_main_context_iteration(m_context, FALSE)) { }
    // The devices were built on the connection, so they are let go first.
    m_pulseDevices.reset();
    m_pulse.reset();
    g_main_context_pop_thread_default(m_context);
}

void MediaThread::post(std::function<void()> task)
{
    GSource *source = g_idle_source_new();
    // Idle sources default to a lower priority, which would let other work on the loop hold tasks
    // back.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, runTask, new Task(std::move(task)), freeTask);
    g_source_attach(source, m_context);
    // The context holds its own reference from the attach on.
    g_source_unref(source);
}

void MediaThread::runAndWait(std::function<void()> task)
{
    std::mutex mutex;
    std::condition_variable ran;
    bool done = false;
    post([&] {
        task();
        // Setting the flag and notifying under the lock keeps the waiter from returning, and so
        // destroying these locals, before notify_one() is done.
        std::lock_guard lock(mutex);
        done = true;
        ran.notify_one();
    });
    std::unique_lock lock(mutex);
    ran.wait(lock, [&] { return done; });
}

std::shared_ptr<PulseConnection> MediaThread::pulse()
{
    if (!m_pulse)
        m_pulse = std::make_shared<PulseConnection>(m_context);
    return m_pulse;
}

std::shared_ptr<PulseDevices> MediaThread::pulseDevices()
{
    if (!m_pulseDevices)
        m_pulseDevices = std::make_shared<PulseDevices>(pulse());
    return m_pulseDevices;
}

bool MediaThread::isCurrent() const
{
    return std::this_thread::get_id() == m_thread.get_id();
}

} // namespace qv::native
