/*
 * Plays the controller's call sounds on one player, reading the ringtone's file and volume and the
 * beep switch from the settings at each use. Player tasks are handed to `m_runDetached`, except
 * those returned to the caller. A beep is started and then given a timed stop, tied to the
 * player's sound generation.
 */
#include "bloc/voip/voip_sounds.h"

#include "repositories/settings_repository.h"
#include "services/audioplayer/app_player.h"
#include "services/helpers/timer_source.h"

#include <stdexcept>

namespace qv {

VoIPSounds::VoIPSounds(std::unique_ptr<AppPlayer> player, SettingsRepository *settings, TimerSource *timers,
    std::function<void(QCoro::Task<>, QString)> runDetached)
    : m_player(std::move(player))
    , m_settings(settings)
    , m_timers(timers)
    , m_runDetached(std::move(runDetached))
{
    if (!m_player || !m_settings || !m_timers || !m_runDetached)
        throw std::invalid_argument("VoIPSounds: the player, the settings and the timers are required");
}

VoIPSounds::~VoIPSounds() = default;

void VoIPSounds::setRingtoneVolume()
{
    m_player->setRingtoneVolume(
        int(m_settings->getSettings().notificationsAndSoundsSettings().ringtoneVolumeLevel()));
}

void VoIPSounds::playRingtone()
{
    play(m_settings->getSettings().notificationsAndSoundsSettings().ringtoneFileName(), true);
}

void VoIPSounds::play(const QString &fileName, bool loop)
{
    m_runDetached(m_player->play(fileName, loop), QStringLiteral("play"));
}

QCoro::Task<> VoIPSounds::playToEnd(const QString &fileName)
{
    return m_player->play(fileName);
}

void VoIPSounds::playBeep(const QString &fileName)
{
    // The beep has to start first: `stopLater` reads the current generation, and in the other
    // order it would name the sound before the beep.
    m_runDetached(m_player->playAsset(fileName), QStringLiteral("playAsset"));
    stopLater();
}

bool VoIPSounds::beepsEnabled() const
{
    return m_settings->getSettings().notificationsAndSoundsSettings().isCallSoundNotificationEnabled();
}

void VoIPSounds::stop()
{
    m_runDetached(m_player->stop(), QStringLiteral("stop"));
}

void VoIPSounds::stopLater()
{
    // The stop names the sound playing now: a sound started in the meantime (the ringtone
    // of another call) plays on.
    const quint64 generation = m_player->soundGeneration();
    // Handles of stops that have fired are dropped here, so the list does not grow with each beep.
    std::erase_if(m_stops, [](const std::unique_ptr<TimerHandle> &stop) { return !stop->isActive(); });
    const std::weak_ptr<int> alive = m_alive;
    m_stops.push_back(m_timers->singleShot(beepLength, [this, alive, generation] {
        if (!alive.expired())
            m_runDetached(m_player->stopIfCurrent(generation), QStringLiteral("stop"));
    }));
}

QCoro::Task<> VoIPSounds::dispose()
{
    // Cleared first, so that no pending stop reaches the player while it is being released.
    m_stops.clear();
    return m_player->dispose();
}

} // namespace qv
