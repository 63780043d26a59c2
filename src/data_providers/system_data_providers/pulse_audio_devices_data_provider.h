#pragma once

#include "data_providers/system_data_providers/base_audio_devices_data_provider.h"

namespace qv {

/**
 * @brief The Linux provider: the system's default devices come from the PulseAudio
 * server (libpulse), and a chosen output also becomes the server's default sink.
 *
 * Each request is one short libpulse exchange over the server's local socket (a few
 * milliseconds), made on the sound-server thread so that the user-interface thread never
 * waits for the server; it gives up after two seconds, and the answer is handed back on the
 * Qt thread.
 */
class PulseAudioDevicesDataProvider : public BaseAudioDevicesDataProvider
{
    Q_OBJECT

public:
    explicit PulseAudioDevicesDataProvider(AudioDeviceSelection &selection);

    QCoro::Task<std::optional<AudioDevice>> getDefaultOutputDevice() override;
    QCoro::Task<std::optional<AudioDevice>> getDefaultInputDevice() override;
    QCoro::Task<> setOutputDevice(AudioDevice device) override;

    struct ServerDefaults
    {
        QString sink;
        QString source;
    };
    /// The server's default sink and source names; absent when the server does not answer.
    static QCoro::Task<std::optional<ServerDefaults>> readServerDefaults();
    /// Makes the sink the server's default; false when the server refuses or does not answer.
    static QCoro::Task<bool> setServerDefaultSink(QString name);

private:
    QCoro::Task<std::optional<AudioDevice>> defaultDevice(AudioDeviceType type);
};

} // namespace qv
