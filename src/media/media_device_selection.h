#pragma once

#include "app/app.h"
#include "data_providers/system_data_providers/audio_device_selection.h"

#include <QString>

namespace qv {

/**
 * @brief The audio devices chosen for calls (the global `appMediaDevices`).
 *
 * A call whose options name no device takes the one chosen here; an empty id means the
 * system default. A choice applies at once to the running calls that take it (their sound
 * moves to the new device; selectionChanged tells them) and to the calls that start after it.
 */
class MediaDeviceSelection : public App, public AudioDeviceSelection
{
    Q_OBJECT

public:
    static MediaDeviceSelection &instance();

    QString inputDeviceId() const override { return m_input; }
    QString outputDeviceId() const { return m_output; }
    void selectAudioInput(const QString &deviceId) override;
    void selectAudioOutput(const QString &deviceId) override;

Q_SIGNALS:
    void selectionChanged();

protected:
    QCoro::Task<bool> initialization() override;

private:
    MediaDeviceSelection() = default;
    QString m_input;
    QString m_output;
};

inline MediaDeviceSelection &appMediaDevices = MediaDeviceSelection::instance();

} // namespace qv
