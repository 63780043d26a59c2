#include "services/audioplayer/sound_deck.h"

#include <QAudioOutput>
#include <QMediaPlayer>

namespace qv {

SoundDeck::SoundDeck() = default;

SoundDeck::~SoundDeck()
{
    release();
}

void SoundDeck::start(const QUrl &source, int loops, float volume)
{
    release();
    m_output = std::make_unique<QAudioOutput>();
    m_player = std::make_unique<QMediaPlayer>();
    m_player->setAudioOutput(m_output.get());
    QMediaPlayer *player = m_player.get();
    connect(player, &QMediaPlayer::errorOccurred, this,
        [this](QMediaPlayer::Error, const QString &text) { Q_EMIT failed(text); });
    connect(
        player, &QMediaPlayer::mediaStatusChanged, this, [this, player](QMediaPlayer::MediaStatus status) {
            if (status != QMediaPlayer::EndOfMedia || player != m_player.get())
                return;
            Q_EMIT ended(m_source);
            // A sound that has played to its end keeps its stream on the sound server until its
            // player goes: it goes now, after this signal of its own has returned.
            QMetaObject::invokeMethod(
                this,
                [this, player] {
                    if (player == m_player.get())
                        release();
                },
                Qt::QueuedConnection);
        });
    m_player->setLoops(loops);
    m_output->setVolume(volume);
    m_source = source;
    m_player->setSource(source);
    m_player->play();
    Q_EMIT started(source, loops, double(volume));
}

void SoundDeck::release()
{
    if (!m_player)
        return;
    // Deleted, not stopped: see the class's summary. Its source is taken first: that takes the
    // decoder out of the pipeline while the player is whole; deleted with it still there, the
    // decoder's last pads went as the player's outputs were destroyed and called back into the
    // player already half destroyed (a crash every few hundred sounds).
    m_player->setSource(QUrl());
    m_player.reset();
    m_output.reset();
    Q_EMIT released(std::exchange(m_source, QUrl()));
}

} // namespace qv
