#pragma once

#include <QCoro/QCoroTask>

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace qv {

class AppPlayer;
class SettingsRepository;
class TimerHandle;
class TimerSource;

/**
 * @brief The call sounds of the telephony controller: the ringtone at the agent's volume,
 * the ringback, the start and end beeps and the busy tone, on one player.
 *
 * A beep stops `beepLength` after it started unless another sound has started meanwhile
 * (the ringtone of a second call plays on).
 */
class VoIPSounds
{
public:
    static constexpr std::chrono::milliseconds beepLength { 500 };

    /// `runDetached` runs a player's task to its end and logs its failure.
    VoIPSounds(std::unique_ptr<AppPlayer> player, SettingsRepository *settings, TimerSource *timers,
        std::function<void(QCoro::Task<>, QString)> runDetached);
    ~VoIPSounds();

    /// Sets the ringtone volume from the stored settings.
    void setRingtoneVolume();
    /// Plays the agent's ringtone in a loop.
    void playRingtone();
    void play(const QString &fileName, bool loop);
    /// Plays a sound to its end (the busy tone).
    QCoro::Task<> playToEnd(const QString &fileName);
    /// Plays a packaged beep and stops it `beepLength` later.
    void playBeep(const QString &fileName);
    /// The start and end beeps are wanted (the agent's sound settings).
    bool beepsEnabled() const;
    void stop();
    /// Stops the sound playing now `beepLength` later.
    void stopLater();
    /// Drops the pending stops and releases the player (the controller closes).
    QCoro::Task<> dispose();

private:
    std::unique_ptr<AppPlayer> m_player;
    SettingsRepository *m_settings;
    TimerSource *m_timers;
    std::function<void(QCoro::Task<>, QString)> m_runDetached;
    std::vector<std::unique_ptr<TimerHandle>> m_stops;
    /// Held while the sounds live: a stop that fires later finds them gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace qv
