#pragma once

// What the two halves of GstMediaSession (negotiation, pipeline) share; not for other users.

#include "media/gst_media_session.h"
#include "media/native/voice_processing.h"
#include "services/helpers/gst_signal_waiter.h"

#include <QCoreApplication>
#include <QPointer>

#include <gst/gst.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace qv {

/**
 * How long the far end's audio waits for the speaker, kept near a target (see onPadAdded).
 *
 * The speaker plays the audio as it comes and its stream holds little, so what the speaker
 * cannot take yet waits in front of it, in the jitter buffer. Whatever piled up there (at the
 * call's start, after the process stood still) would be heard that much later for the rest of
 * the call; when nothing waits at all, every late packet leaves the speaker empty for a moment.
 * The received packets' waits (from their arrival at the jitter buffer to their way out of it)
 * are watched in windows: a window whose every packet waited well beyond the target has the
 * excess dropped at once, one whose packets never waited gets silence put in front of the
 * speaker's next audio, which the packets then wait behind.
 */
struct PlayoutKeeper
{
    /// When the last packets reached the jitter buffer (monotonic µs in the low 48 bits), by
    /// sequence number (in the high 16 bits): written on the thread that receives them, read on
    /// the one that takes them out.
    std::array<std::atomic<quint64>, 1024> arrivals {};

    // the thread that takes the packets out only (µs)
    gint64 windowStart = -1;
    gint64 leastWait = 0;
    gint64 mostWait = 0;
    bool trimming = false;

    /// Silence owed to the speaker, put in front of its next audio (its thread takes it).
    std::atomic<int> owedSilenceMs { 0 };
    std::atomic<quint64> droppedPackets { 0 };
    std::atomic<quint64> silences { 0 };
};

/// What the GStreamer threads may touch. The session pointer is read only on the Qt thread.
struct GstMediaSession::Shared
{
    QPointer<GstMediaSession> session;
    QPointer<GstSignalWaiter> gatheringWaiter;
    std::atomic<quint64> decoded { 0 };
    /// The clock of the codec we send and that of the agreed telephone-events, which may differ
    /// (8 kHz beside Opus).
    std::atomic<int> codecClockRate { 48000 };
    std::atomic<int> eventClockRate { 48000 };
    bool testAudio = false;
    QString outputDevice; ///< under playMutex: the device choice may move it during the call

    /// Not with the test tone: its sink takes everything at once and nothing ever waits.
    PlayoutKeeper playout;

    std::mutex playMutex;
    GstElement *playValve = nullptr; // owned by the pipeline
    bool playDrop = false;

    /// The microphone's echo cancellation, noise suppression and gain control (those of the
    /// engine of our own), made on the first captured buffer at the rate the encoder takes, with
    /// what the speaker is handed as the reference. The microphone's and the speaker's chains
    /// run on threads of their own: all of it under voiceMutex.
    std::mutex voiceMutex;
    bool voiceWanted = false; ///< not with the test tone
    bool voiceOff = false; ///< the sound server cancels echo for the microphone: none of ours
    bool echoCancel = true; ///< false for a sink's monitor as the microphone
    std::unique_ptr<native::VoiceProcessing> voice;
    std::string voiceDevices; ///< the microphone and speaker, whose processing calls hand on
    int voiceRate = 0;
};

namespace gst_media {

using SharedPtr = std::shared_ptr<GstMediaSession::Shared>;

/// Runs `call` on the Qt thread for a session that still exists.
template<class F> void postToSession(const SharedPtr &shared, F call)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [shared, call = std::move(call)]() mutable {
            if (GstMediaSession *session = shared->session.data())
                call(session);
        },
        Qt::QueuedConnection);
}

/// A heap copy of the shared state for a GLib callback, freed by `freeShared`.
inline gpointer newShared(const SharedPtr &shared)
{
    return new SharedPtr(shared);
}
inline void freeShared(gpointer data)
{
    delete static_cast<SharedPtr *>(data);
}
inline const SharedPtr &sharedOf(gpointer data)
{
    return *static_cast<SharedPtr *>(data);
}

/// Ends a gathering wait a moment later, when the other host candidates of the round are in.
void finishAfterPause(const QPointer<GstSignalWaiter> &waiter);

} // namespace gst_media

} // namespace qv
