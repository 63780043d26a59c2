#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <set>

typedef struct pa_context pa_context;
typedef struct pa_server_info pa_server_info;
typedef struct pa_time_event pa_time_event;
typedef struct pa_threaded_mainloop pa_threaded_mainloop;

namespace qv {

/**
 * @brief Tells when the sound server's audio devices come, go or change default.
 *
 * One libpulse connection subscribed to the server's sink, source and server events, on a
 * libpulse thread of its own (nothing here waits on the user-interface thread). A sink that
 * appears gives "devicechange: added", one that goes "devicechange: removed"; a microphone
 * the same (a sink's monitor source is no microphone and gives nothing); a new default sink
 * or source "devicechange: changed". The notices are handed to `onNotice` on the thread the
 * watch lives on, in the order the server sent them. A server that goes away is looked for
 * again every few seconds; when it is back the devices may all differ, so "devicechange:
 * changed" is given then.
 */
class PulseDeviceWatch : public QObject
{
    Q_OBJECT

public:
    explicit PulseDeviceWatch(std::function<void(const QString &notice)> onNotice, QObject *parent = nullptr);
    ~PulseDeviceWatch() override;

    /// A server that went away (restarted, or not there at all) is looked for again this often.
    static constexpr std::chrono::milliseconds defaultRetryInterval { 5000 };

    /// Connects to the server and starts watching; once only.
    void start();
    /// Before start(): how often a missing server is looked for (tests shorten it).
    void setRetryInterval(std::chrono::milliseconds interval) { m_retryInterval = interval; }
    /// Connections begun so far (the first and every retry).
    int attempts() const { return m_attempts; }

private:
    // All below run on the libpulse thread, with its lock held.
    void connectToServer();
    void onContextState();
    void onEvent(unsigned facility, unsigned type, std::uint32_t index);
    void onSourceAdded(std::uint32_t index, bool microphone);
    /// Asks the server for its default devices (`first`: the answer after connecting).
    void askServerInfo(bool first);
    template<bool first> static void onServerInfoAnswer(pa_context *, const pa_server_info *info, void *self);
    void onServerInfo(const QByteArray &defaultSink, const QByteArray &defaultSource, bool first);
    void retryLater();
    void post(const char *notice);

    std::function<void(const QString &)> m_onNotice;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_time_event *m_retry = nullptr;
    std::chrono::milliseconds m_retryInterval = defaultRetryInterval;
    std::atomic<int> m_attempts = 0;
    bool m_connectedBefore = false;
    bool m_readyBefore = false;
    std::set<std::uint32_t> m_microphones;
    QByteArray m_defaultSink;
    QByteArray m_defaultSource;
};

} // namespace qv
