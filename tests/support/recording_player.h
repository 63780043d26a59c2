#pragma once

#include "services/audioplayer/app_player.h"

#include <QStringList>

namespace qv::test {

/**
 * @brief A call-sound player that plays nothing and writes down what it was asked:
 * "play NAME", "play NAME loop", "playAsset NAME", "stop", "dispose"; `playing` is the sound
 * playing now ("" when none).
 */
class RecordingPlayer : public AppPlayer
{
    Q_OBJECT

public:
    explicit RecordingPlayer(int volume = 100, QObject *parent = nullptr);

    QCoro::Task<> play(QString fileName, bool isLoop = false) override;
    QCoro::Task<> playAsset(QString fileName) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> dispose() override;

    /// Hands back the calls recorded so far and forgets them.
    QStringList take();

    QStringList calls;
    QString playing;
    bool disposed = false;
};

} // namespace qv::test
