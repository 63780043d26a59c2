/*
 * Stands in for the sound player by logging each request as text and tracking the current sound,
 * until dispose() turns later requests into no-ops.
 */
#include "support/recording_player.h"

#include <algorithm>

namespace qv::test {

RecordingPlayer::RecordingPlayer(int volume, QObject *parent)
    : AppPlayer(parent)
{
    // Percent becomes a 0 to 1 factor: 40 gives 0.4, and 150 is clamped to 1.0.
    m_volume = std::clamp(volume, 0, 100) / 100.0;
}

QCoro::Task<> RecordingPlayer::play(QString fileName, bool isLoop)
{
    if (disposed)
        co_return;
    noteSoundStarted();
    calls << (isLoop ? QStringLiteral("play %1 loop") : QStringLiteral("play %1")).arg(fileName);
    playing = fileName;
}

QCoro::Task<> RecordingPlayer::playAsset(QString fileName)
{
    if (disposed)
        co_return;
    noteSoundStarted();
    calls << QStringLiteral("playAsset %1").arg(fileName);
    playing = fileName;
}

QCoro::Task<> RecordingPlayer::stop()
{
    if (disposed)
        co_return;
    calls << QStringLiteral("stop");
    playing.clear();
}

QCoro::Task<> RecordingPlayer::dispose()
{
    // Logged without the `disposed` check the other calls have, so a second dispose() shows up in
    // the log too.
    calls << QStringLiteral("dispose");
    disposed = true;
    playing.clear();
    co_return;
}

QStringList RecordingPlayer::take()
{
    QStringList taken;
    taken.swap(calls);
    return taken;
}

} // namespace qv::test
