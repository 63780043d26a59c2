#pragma once

#include "media/native/audio_port.h"

#include <memory>
#include <vector>

namespace qv::native {

class MediaClock;

/**
 * @brief A sine tone for a microphone and a counting, discarding speaker, for tests and
 * benchmarks.
 *
 * Both sides run on the shared frame clock: one tick per packet time takes a frame of the
 * tone and plays one frame, so all test calls of a process wake the media thread together.
 * A played frame counts as sound when its mean level is clearly above silence.
 */
class TestAudioPort : public AudioPort
{
public:
    TestAudioPort(MediaClock &clock, std::shared_ptr<HeardAudio> heard);
    ~TestAudioPort() override;

    void start(Format format, Callbacks callbacks) override;
    void stop() override;

private:
    void tick();

    MediaClock &m_clock;
    std::shared_ptr<HeardAudio> m_heard;
    Format m_format;
    Callbacks m_callbacks;
    int m_token = 0;
    std::vector<std::int16_t> m_tone; ///< whole periods, so that frames are cut from it seamlessly
    std::size_t m_phase = 0;
    std::vector<std::int16_t> m_frame;
    std::vector<std::int16_t> m_played;
};

} // namespace qv::native
