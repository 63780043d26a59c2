#pragma once

#include "services/helpers/off_thread.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

struct pa_source_info;

namespace qv::pulse {

/// A sink or a source as the sound server names and describes it.
struct Device
{
    QString name; ///< the server's name, the device id the app stores
    QString description; ///< what the user sees
};

/// The server's sinks and microphones (a sink's monitor is no microphone) and its defaults.
struct Devices
{
    QList<Device> sinks;
    QList<Device> sources;
    QString defaultSink;
    QString defaultSource;
};

/// A source that is a microphone, not a sink's monitor (told by its monitored sink or its class).
bool isMicrophone(const pa_source_info *info);

/// How long one exchange may take before it answers as "no answer".
inline constexpr std::chrono::milliseconds kExchangeTimeout { 2000 };
/// How long the capture check waits for the microphone's first samples.
inline constexpr std::chrono::milliseconds kCaptureTimeout { 3000 };

// Each of these is one short, blocking libpulse session with the server (a fresh connection,
// closed again), bounded in time; they run on the sound-server thread through run().

/// The devices and defaults; absent when the server does not answer in time.
std::optional<Devices> readDevices();
/// The default sink and source names only (no lists); absent when the server does not answer.
std::optional<Devices> readDefaults();
/// Makes the sink the server's default; false when refused or not answered.
bool setDefaultSink(const QByteArray &name);
/// Opens a recording stream on `source` (empty: the default; a name no longer listed: the
/// default too) and waits for its first samples; true when they came.
bool captureWorks(const QByteArray &source);

/// The one thread for every exchange: they run in the order asked, and a server that does
/// not answer holds up neither the user-interface thread nor Qt's shared pool. The
/// application owns it, so its end waits for a running exchange.
void startOnSoundServerThread(std::function<void()> work);

/// Runs `work` on the sound-server thread; the coroutine resumes on the caller's thread with
/// its result (or the exception it threw).
template<class T> QCoro::Task<T> run(std::function<T()> work)
{
    co_return co_await startOffThread<T>(std::move(work), startOnSoundServerThread);
}

} // namespace qv::pulse
