/*
 * Finds the streams for a key through weak pointers, so that only their holders keep them open.
 */
#include "media/native/pulse_devices.h"

#include <utility>

namespace qv::native {

PulseDevices::PulseDevices(std::shared_ptr<PulseConnection> connection)
    : m_connection(std::move(connection))
{ }

std::shared_ptr<PulseDeviceStreams> PulseDevices::streams(
    const PulseDeviceStreams::Key &key, int frameSamples)
{
    std::erase_if(m_streams, [](const auto &entry) { return entry.second.expired(); });
    if (const auto found = m_streams.find(key); found != m_streams.end()) {
        // Failed streams may still be held: the new ones take over their key.
        if (auto held = found->second.lock(); held && !held->hasFailed())
            return held;
    }
    auto made = std::make_shared<PulseDeviceStreams>(m_connection, key, frameSamples);
    m_streams[key] = made;
    // Not in the constructor: open() needs weak_from_this(), which works only once a shared_ptr
    // owns the object.
    made->open();
    return made;
}

} // namespace qv::native
