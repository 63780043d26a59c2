#include "media/native/audio_stretch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qv::native {

namespace {

constexpr int kSearchRate = 8000;
constexpr double kMinPeriodMs = 2.5; // 400 Hz, the highest voice pitch taken
constexpr double kMaxPeriodMs = 15; // 67 Hz
constexpr double kVoiced = 0.8; // normalised correlation of one period with the next
constexpr double kSilentLevel = 60; // mean absolute sample value, about -55 dBFS
constexpr double kQuietShare = 1.0 / 8; // of the running level of sound: a pause in speech

double correlation(const float *a, const float *b, int length)
{
    double ab = 0;
    double aa = 0;
    double bb = 0;
    for (int i = 0; i < length; ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

double meanLevel(const std::vector<std::int16_t> &frame)
{
    if (frame.empty())
        return 0;
    double sum = 0;
    for (const std::int16_t sample : frame)
        sum += std::abs(int(sample));
    return sum / double(frame.size());
}

// `into[i]` becomes `from[i]` fading out into `to[i]` fading in, over `length` samples.
void crossfade(std::int16_t *into, const std::int16_t *from, const std::int16_t *to, int length)
{
    for (int i = 0; i < length; ++i) {
        const double w = double(i + 1) / (length + 1);
        into[i] = std::int16_t(std::lround(from[i] * (1 - w) + to[i] * w));
    }
}

} // namespace

AudioStretch::AudioStretch(int clockRate)
    : m_rate(clockRate)
    , m_step(std::max(1, clockRate / kSearchRate))
    , m_minPeriod(int(std::lround(clockRate * kMinPeriodMs / 1000)))
    , m_maxPeriod(int(std::lround(clockRate * kMaxPeriodMs / 1000)))
{ }

void AudioStretch::noteLevel(const std::vector<std::int16_t> &frame)
{
    const double level = meanLevel(frame);
    if (level > kSilentLevel * 4)
        m_activeLevel = m_activeLevel > 0 ? m_activeLevel * 0.95 + level * 0.05 : level;
}

AudioStretch::Period AudioStretch::periodOf(const std::vector<std::int16_t> &frame, int most, Where where)
{
    const int size = int(frame.size());
    const double level = meanLevel(frame);
    noteLevel(frame);
    if (level < kSilentLevel || (m_activeLevel > 0 && level < m_activeLevel * kQuietShare)) {
        Period quiet;
        quiet.length = std::min(most, size / 2);
        quiet.quiet = true;
        return quiet;
    }
    if (where == Where::pauseOnly)
        return {};
    const int longest = std::min({ m_maxPeriod, size / 2, most });
    if (longest < m_minPeriod)
        return {};
    // The search runs on the frame decimated to about 8 kHz, then is refined at full rate.
    const int lowSize = size / m_step;
    m_low.resize(std::size_t(lowSize));
    for (int i = 0; i < lowSize; ++i) {
        float sum = 0;
        for (int k = 0; k < m_step; ++k)
            sum += float(frame[std::size_t(i) * std::size_t(m_step) + std::size_t(k)]);
        m_low[std::size_t(i)] = sum / float(m_step);
    }
    int best = 0;
    double bestScore = -1;
    for (int p = std::max(1, m_minPeriod / m_step); p <= longest / m_step && 2 * p <= lowSize; ++p) {
        const double score = correlation(m_low.data(), m_low.data() + p, p);
        if (score > bestScore) {
            bestScore = score;
            best = p * m_step;
        }
    }
    if (best == 0)
        return {};
    if (m_step > 1) {
        std::vector<float> &full = m_low; // reused: the full-rate frame as floats
        full.assign(frame.begin(), frame.end());
        const int from = std::max(m_minPeriod, best - m_step);
        const int to = std::min(longest, best + m_step);
        bestScore = -1;
        for (int p = from; p <= to; ++p) {
            const double score = correlation(full.data(), full.data() + p, p);
            if (score > bestScore) {
                bestScore = score;
                best = p;
            }
        }
    }
    if (bestScore < kVoiced)
        return {};
    Period voiced;
    voiced.length = best;
    return voiced;
}

int AudioStretch::shorten(std::vector<std::int16_t> &frame, int most, Where where)
{
    const Period period = periodOf(frame, most, where);
    const int p = period.length;
    if (p <= 0 || 2 * p > int(frame.size()))
        return 0;
    // the first period fades into the second; the rest follows the second
    crossfade(frame.data(), frame.data(), frame.data() + p, p);
    frame.erase(frame.begin() + p, frame.begin() + std::ptrdiff_t(2) * p);
    return p;
}

int AudioStretch::lengthen(std::vector<std::int16_t> &frame, int most, Where where)
{
    const Period period = periodOf(frame, most, where);
    const int p = period.length;
    if (p <= 0 || 2 * p > int(frame.size()))
        return 0;
    // after the first period comes the second fading back into the first, then the second
    // again: one period more, seamless at both joins
    m_scratch.resize(std::size_t(p));
    crossfade(m_scratch.data(), frame.data() + p, frame.data(), p);
    frame.insert(frame.begin() + p, m_scratch.begin(), m_scratch.end());
    return p;
}

} // namespace qv::native
