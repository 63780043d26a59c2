#pragma once

#include <QObject>
#include <QString>

#include <functional>

typedef struct _GstElement GstElement;

namespace qv {

/**
 * @brief Plays a dial-pad key's DTMF tone on the computer's speaker, as a desk phone does
 * when its keys are pressed.
 *
 * The tone is made here (DtmfTone), at the volume `volume` gives at that moment (0 to 100;
 * 0 plays nothing), and played by a small GStreamer pipeline (appsrc into the sound server's
 * sink) on the output device `outputDevice` names (a sound-server device id; empty: the
 * system's default). A new key cuts a tone still playing. A tone that cannot be played is
 * logged; nothing throws. The pipeline's bus is watched on the Qt thread's GLib context.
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
    bool isPlaying() const { return m_pipeline != nullptr; }

Q_SIGNALS:
    /// A key asked for its tone (whether or not one can be heard).
    void toneRequested(const QString &key);
    /// The tone went to `device` ("" for the system's default) at `volume` (0.0 to 1.0).
    void toneStarted(const QString &key, const QString &device, double volume);
    /// The tone ended or was cut; `playedUs` is how much of it the speaker played.
    void toneFinished(const QString &key, qint64 playedUs);

private:
    /// The bus reported the end of the tone (or an error) for `pipeline`.
    void onBusMessage(GstElement *pipeline, bool error, const QString &detail);
    void finish();

    Sources m_sources;
    GstElement *m_pipeline = nullptr;
    QString m_key;
    quint64 m_generation = 0;
};

} // namespace qv
