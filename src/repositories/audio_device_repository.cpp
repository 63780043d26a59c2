/*
 * Passes each audio device operation to the one provider owned here, after writing a debug line.
 * The asynchronous calls run inside the task scope, which is destroyed before the provider, so
 * none of their coroutines is left using a provider that is gone. Listeners are handed on
 * directly, without the scope, and none is kept here.
 */
#include "repositories/audio_device_repository.h"

#include "app/app_logs.h"

namespace qv {

namespace {
const char kWho[] = "AudioDeviceRepository";
}

AudioDeviceRepository::AudioDeviceRepository(std::unique_ptr<AudioDevicesDataProvider> provider)
    : m_provider(std::move(provider))
{ }

QCoro::Task<std::optional<QList<AudioDevice>>> AudioDeviceRepository::getOutputDevices()
{
    log.d(kWho, QStringLiteral("getOutputDevices"));
    // An empty optional from the provider is passed on as it is, so callers must tell "no answer"
    // apart from an empty list.
    co_return co_await m_scope(m_provider->getOutputDevices());
}

QCoro::Task<std::optional<QList<AudioDevice>>> AudioDeviceRepository::getInputDevices()
{
    log.d(kWho, QStringLiteral("getInputDevices"));
    co_return co_await m_scope(m_provider->getInputDevices());
}

QCoro::Task<std::optional<AudioDevice>> AudioDeviceRepository::getDefaultOutputDevice()
{
    log.d(kWho, QStringLiteral("getDefaultOutputDevice"));
    co_return co_await m_scope(m_provider->getDefaultOutputDevice());
}

QCoro::Task<std::optional<AudioDevice>> AudioDeviceRepository::getDefaultInputDevice()
{
    log.d(kWho, QStringLiteral("getDefaultInputDevice"));
    co_return co_await m_scope(m_provider->getDefaultInputDevice());
}

QCoro::Task<bool> AudioDeviceRepository::checkAudioDevicesAreAvailable()
{
    log.d(kWho, QStringLiteral("checkAudioDevicesAreAvailable"));
    co_return co_await m_scope(m_provider->checkAudioDevicesAreAvailable());
}

QCoro::Task<> AudioDeviceRepository::setOutputDevice(AudioDevice device)
{
    log.d(kWho, QStringLiteral("setOutputDevice"));
    // The device is a by-value parameter, so it lives in this coroutine's frame until the
    // provider's task has finished, even when the caller's own copy is gone. setInputDevice relies
    // on the same.
    co_await m_scope(m_provider->setOutputDevice(device));
}

QCoro::Task<> AudioDeviceRepository::setInputDevice(AudioDevice device)
{
    log.d(kWho, QStringLiteral("setInputDevice"));
    co_await m_scope(m_provider->setInputDevice(device));
}

QCoro::Task<std::optional<AudioDevice>> AudioDeviceRepository::getConnectedOutputDevice()
{
    log.d(kWho, QStringLiteral("getConnectedOutputDevice"));
    co_return co_await m_scope(m_provider->getConnectedOutputDevice());
}

QCoro::Task<std::optional<AudioDevice>> AudioDeviceRepository::getConnectedInputDevice()
{
    log.d(kWho, QStringLiteral("getConnectedInputDevice"));
    co_return co_await m_scope(m_provider->getConnectedInputDevice());
}

void AudioDeviceRepository::addListener(std::shared_ptr<AudioDevicesChangeListener> listener)
{
    log.d(kWho, QStringLiteral("addListener"));
    // The caller's share is moved on to the provider, so this class does not keep the listener
    // alive.
    m_provider->addListener(std::move(listener));
}

void AudioDeviceRepository::removeListener(const std::shared_ptr<AudioDevicesChangeListener> &listener)
{
    log.d(kWho, QStringLiteral("removeListener"));
    m_provider->removeListener(listener);
}

} // namespace qv
