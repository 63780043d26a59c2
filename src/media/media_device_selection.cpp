/*
 * Keeps the app-wide microphone and speaker ids and signals when one changes.
 */
#include "media/media_device_selection.h"

namespace qv {

MediaDeviceSelection &MediaDeviceSelection::instance()
{
    // Never deleted, so references to it hold until the process ends.
    static MediaDeviceSelection *selection = new MediaDeviceSelection;
    return *selection;
}

void MediaDeviceSelection::selectAudioInput(const QString &deviceId)
{
    if (m_input == deviceId)
        return;
    // Stored before the signal, so slots already read the new id.
    m_input = deviceId;
    Q_EMIT selectionChanged();
}

void MediaDeviceSelection::selectAudioOutput(const QString &deviceId)
{
    if (m_output == deviceId)
        return;
    m_output = deviceId;
    Q_EMIT selectionChanged();
}

QCoro::Task<bool> MediaDeviceSelection::initialization()
{
    co_return true;
}

} // namespace qv
