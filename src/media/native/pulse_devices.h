#pragma once

#include "media/native/pulse_device_streams.h"

#include <map>
#include <memory>

namespace qv::native {

class PulseConnection;

/**
 * @brief The device streams of the media thread's calls: one pair per devices and rate.
 *
 * A call asks for the streams of its devices at its rate, and gets those another call already
 * holds, or new ones (also where the held ones have failed), opened with its packet time.
 * Media thread only.
 */
class PulseDevices
{
public:
    explicit PulseDevices(std::shared_ptr<PulseConnection> connection);

    std::shared_ptr<PulseDeviceStreams> streams(const PulseDeviceStreams::Key &key, int frameSamples);

private:
    std::shared_ptr<PulseConnection> m_connection;
    std::map<PulseDeviceStreams::Key, std::weak_ptr<PulseDeviceStreams>> m_streams;
};

} // namespace qv::native
