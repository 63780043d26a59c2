#include "media/native/audio_resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv::native {

namespace {

constexpr int kMiddleRate = 96000; // both rates' multiple, where the filter works
// The filter's centre: its length is 2 * kCentre + 1 taps at 96 kHz, and its delay kCentre
// samples there, a whole number of samples at 48 kHz (/2) and at 32 kHz (/3) alike.
constexpr int kCentre = 84;
constexpr int kLength = 2 * kCentre + 1;
// Passband to 14 kHz, stopband from 16 kHz (the lower rate's half). The cut-off and Kaiser's
// beta are the best of this length for both: 0.2 dB at most below 14 kHz (0.4 dB there for
// the way down and back), 64.8 dB and more down from 16 kHz.
constexpr double kCutoffHz = 14850;
constexpr double kBeta = 6.2;
// Each phase's filter is padded to a multiple of this: sums in four sets of eight lanes, so
// that the additions of one set do not wait for another's, in vector registers of four or
// eight floats.
constexpr int kSet = 8;
constexpr int kLanes = 4 * kSet;

double besselI0(double x)
{
    double sum = 1;
    double term = 1;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

/// The low-pass split into `up` phases, each reversed to run forward over the input and
/// padded with zeros to `taps`, scaled by `up` (the zeros put between samples take that much).
std::vector<float> designPhases(int up, int taps)
{
    std::vector<double> prototype(kLength);
    const double cutoff = kCutoffHz / kMiddleRate; // of the rate
    for (int n = 0; n < kLength; ++n) {
        const double t = n - kCentre;
        const double sinc
            = t == 0 ? 2 * cutoff : std::sin(2 * std::numbers::pi * cutoff * t) / (std::numbers::pi * t);
        const double r = t / kCentre;
        prototype[std::size_t(n)]
            = sinc * besselI0(kBeta * std::sqrt(std::max(0.0, 1 - r * r))) / besselI0(kBeta);
    }
    std::vector<float> phases(static_cast<std::size_t>(up) * std::size_t(taps), 0.0F);
    for (std::size_t n = 0; n < prototype.size(); ++n) {
        const std::size_t phase = n % std::size_t(up);
        const std::size_t j = n / std::size_t(up); // of the phase's taps, from its newest input
        phases[phase * std::size_t(taps) + std::size_t(taps) - 1 - j] = float(up * prototype[n]);
    }
    return phases;
}

constexpr int tapsFor(int up)
{
    return ((kLength + up - 1) / up + kLanes - 1) / kLanes * kLanes;
}

const std::vector<float> &phasesFor(int up)
{
    static const std::vector<float> byTwo = designPhases(2, tapsFor(2));
    static const std::vector<float> byThree = designPhases(3, tapsFor(3));
    return up == 2 ? byTwo : byThree;
}

std::int16_t toSample(float value)
{
    // without branches: the sign of sound is no pattern a processor could predict
    value = value < -32768.0F ? -32768.0F : value;
    value = value > 32767.0F ? 32767.0F : value;
    return std::int16_t(value + std::copysign(0.5F, value)); // rounded to the nearest
}

// Where the processor has them (x86-64), a copy for eight-float vectors with fused
// multiply-add is chosen at load time; the plain copy for four-float vectors otherwise.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QV_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define QV_VECTOR_CLONES
#endif

/// The outputs whose place at 96 kHz (`next`, then every `down`) falls within `span` of it,
/// from `history`: `taps` - 1 inputs before the first new one, then the new ones. Returns how
/// many it wrote; `next` is left at the place of the one after.
QV_VECTOR_CLONES int resample(const float *phases, int taps, int up, int down, const float *history,
    int &next, int span, std::int16_t *out)
{
    int written = 0;
    // the input at or just before the output's place is the last its phase's filter covers
    int newest = next / up;
    int phase = next % up;
    for (; next < span; next += down) {
        const float *filter = phases + std::ptrdiff_t(phase) * taps;
        const float *input = history + newest;
        for (phase += down; phase >= up; phase -= up)
            ++newest;
        // in lanes (a sum in one variable would be added in order, one term at a time)
        float first[kSet] = {};
        float second[kSet] = {};
        float third[kSet] = {};
        float fourth[kSet] = {};
        for (int t = 0; t < taps; t += kLanes) {
            for (int l = 0; l < kSet; ++l)
                first[l] += filter[t + l] * input[t + l];
            for (int l = 0; l < kSet; ++l)
                second[l] += filter[t + kSet + l] * input[t + kSet + l];
            for (int l = 0; l < kSet; ++l)
                third[l] += filter[t + 2 * kSet + l] * input[t + 2 * kSet + l];
            for (int l = 0; l < kSet; ++l)
                fourth[l] += filter[t + 3 * kSet + l] * input[t + 3 * kSet + l];
        }
        for (int l = 0; l < kSet; ++l)
            first[l] = (first[l] + second[l]) + (third[l] + fourth[l]);
        for (int l = 0; l < kSet / 2; ++l)
            first[l] += first[l + kSet / 2];
        for (int l = 0; l < kSet / 4; ++l)
            first[l] += first[l + kSet / 4];
        const float sum = first[0] + first[1];
        out[written++] = toSample(sum);
    }
    return written;
}

} // namespace

AudioResampler::AudioResampler(int from, int to)
    : m_up(kMiddleRate / from)
    , m_down(kMiddleRate / to)
    , m_taps(tapsFor(m_up))
    , m_phases(&phasesFor(m_up))
{
    reset();
}

void AudioResampler::reset()
{
    m_history.assign(std::size_t(m_taps - 1), 0.0F);
    m_next = 0;
}

int AudioResampler::outputFor(int samples) const
{
    const int span = m_up * samples - m_next;
    return span > 0 ? (span + m_down - 1) / m_down : 0;
}

int AudioResampler::process(const std::int16_t *in, int samples, std::int16_t *out)
{
    if (samples <= 0)
        return 0;
    const std::size_t kept = std::size_t(m_taps - 1);
    m_history.resize(kept + std::size_t(samples));
    std::transform(in, in + samples, m_history.begin() + long(kept), [](std::int16_t s) { return float(s); });
    // output k's place at 96 kHz is m_next + k * m_down past the first new input
    const int written
        = resample(m_phases->data(), m_taps, m_up, m_down, m_history.data(), m_next, m_up * samples, out);
    m_next -= m_up * samples;
    std::copy(m_history.end() - long(kept), m_history.end(), m_history.begin());
    m_history.resize(kept);
    return written;
}

} // namespace qv::native
