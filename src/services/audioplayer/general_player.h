#pragma once

#include "services/audioplayer/app_player.h"

#include <QUrl>

namespace qv {

class SoundDeck;

/**
 * @brief The call-sound player over Qt Multimedia.
 *
 * Packaged sounds live at ":/assets/sounds/<name>"; a file of the same name in the
 * user's documents folder replaces one. After dispose() every operation is refused.
 *
 * The platform player works on the sound thread (SoundThread, through a SoundDeck): every
 * operation hands its work there and returns at once, so that a sound never holds up the
 * window, and the work is done there in the order it was asked. What the platform player did
 * comes back as the signals below, on this object's thread.
 */
class GeneralPlayer : public AppPlayer
{
    Q_OBJECT

public:
    explicit GeneralPlayer(int volume, QObject *parent = nullptr);
    /// Returns at once; the platform player is released on the sound thread.
    ~GeneralPlayer() override;

    QCoro::Task<> play(QString fileName, bool isLoop = false) override;
    QCoro::Task<> playAsset(QString fileName) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> dispose() override;

    bool isDisposed() const { return m_disposed; }
    bool isLooping() const { return m_loop; }

    /// The packaged sound's address.
    static QUrl assetUrl(const QString &fileName);
    /// The documents folder's file of that name, or empty when there is none (or the name
    /// is not a plain file name).
    static QString documentsFile(const QString &fileName);

Q_SIGNALS:
    /// The platform player was told to play `source`, `loops` times (-1: for ever), at
    /// `volume` (0.0 to 1.0).
    void soundStarted(const QUrl &source, int loops, double volume);
    /// The sound played to its end.
    void soundEnded(const QUrl &source);
    /// The platform player of `source` was released (the sound stopped).
    void soundReleased(const QUrl &source);

private:
    void start(const QUrl &source);
    /// The deck on the sound thread, made at the first sound; null after dispose().
    SoundDeck *deck();

    SoundDeck *m_deck = nullptr;
    bool m_disposed = false;
    bool m_loop = false;
};

} // namespace qv
