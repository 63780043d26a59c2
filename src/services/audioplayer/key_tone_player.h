#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

typedef struct pa_context pa_context;
typedef struct pa_glib_mainloop pa_glib_mainloop;
typedef struct pa_stream pa_stream;

namespace qv {

/**
 * @brief Plays a dial-pad key's DTMF tone on the computer's speaker, as a desk phone does
 * when its keys are pressed.
 *
 * The tone is made here (DtmfTone), at the volume `volume` gives at that moment (0 to 100;
 * 0 plays nothing), and played as one short playback stream of the sound server (libpulse)
 * on the output device `outputDevice` names (a sound-server sink name; empty: the system's
 * default). A new key cuts a tone still playing. A tone that cannot be played is logged;
 * nothing throws. libpulse runs on the Qt thread's GLib context: nothing here blocks, and
 * the connection to the server is made at the first key and kept for the next ones.
 */
class KeyTonePlayer : public QObject
{
    Q_OBJECT

public:
    struct Sources
    {
        std::function<int()> volume;
        std::function<QString()> outputDevice;
    };

    explicit KeyTonePlayer(Sources sources, QObject *parent = nullptr);
    ~KeyTonePlayer() override;

    /// Plays the key's tone; a character without one ("+", letters) plays nothing.
    void play(QChar key);
    bool isPlaying() const { return m_playing; }

Q_SIGNALS:
    /// A key asked for its tone (whether or not one can be heard).
    void toneRequested(const QString &key);
    /// The tone went to `device` ("" for the system's default) at `volume` (0.0 to 1.0).
    void toneStarted(const QString &key, const QString &device, double volume);
    /// The tone ended or was cut; `playedUs` is how much of it the speaker played.
    void toneFinished(const QString &key, qint64 playedUs);

private:
    void connectToServer();
    void onContextState();
    void openStream();
    void onStreamState();
    /// Ends the tone of `generation` on the next turn of the event loop (not inside a libpulse
    /// callback, which must not release the stream it reports on).
    void finishLater(quint64 generation, const QString &failure, bool complete);
    void finish(bool complete = false);
    void releaseStream();

    Sources m_sources;
    pa_glib_mainloop *m_mainloop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    bool m_playing = false;
    QString m_key;
    QString m_device;
    QByteArray m_samples;
    quint64 m_generation = 0;
};

} // namespace qv
