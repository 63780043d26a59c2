#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QAudioOutput;
class QMediaPlayer;

namespace qv {

/**
 * @brief One sound player's platform objects (a QMediaPlayer with its QAudioOutput), on the
 * sound thread (SoundThread), driven by GeneralPlayer through queued calls.
 *
 * Every sound gets a platform player of its own, and a sound is stopped by deleting its
 * player: a player that is told to stop, or to take another source, after it has played a
 * sound to its end waits a second for GStreamer (the pipeline never settles in the paused
 * state it asks for), while deleting it tears the pipeline down at once. The sound server's
 * stream goes with it. A sound that plays to its end is released then.
 */
class SoundDeck : public QObject
{
    Q_OBJECT

public:
    SoundDeck();
    ~SoundDeck() override;

    /// Stops what plays and plays `source` `loops` times (QMediaPlayer::Infinite: for ever).
    void start(const QUrl &source, int loops, float volume);
    /// Stops what plays, releasing the platform player; nothing when nothing plays.
    void release();

Q_SIGNALS:
    /// The platform player took the sound and was told to play it.
    void started(const QUrl &source, int loops, double volume);
    /// The sound played to its end.
    void ended(const QUrl &source);
    /// The platform player of a sound was released.
    void released(const QUrl &source);
    void failed(const QString &text);

private:
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
    QUrl m_source;
};

} // namespace qv
