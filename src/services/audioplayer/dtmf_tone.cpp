/*
 * Computes a key's tone as the sum of two sine waves. pairOf finds the frequencies by the key's
 * place in the layout, samples() renders them, and format() describes the bytes to whoever plays
 * them.
 */
#include "services/audioplayer/dtmf_tone.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace qv {

namespace {

constexpr int kRows[] = { 697, 770, 852, 941 };
constexpr int kColumns[] = { 1209, 1336, 1477, 1633 };
// The keypad's layout: the row and column of each key.
constexpr const char kLayout[4][5] = { "123A", "456B", "789C", "*0#D" };

// Fade in and out over this long: a wave starting or stopping at full height clicks.
constexpr double kFadeSeconds = 0.005;

} // namespace

std::optional<DtmfTone::Pair> DtmfTone::pairOf(QChar key)
{
    // Lower-case "a" to "d" match too; a character outside Latin-1 becomes 0. Key "6" is row 1,
    // column 2: 770 and 1477.
    const char wanted = key.toUpper().toLatin1();
    if (wanted == 0)
        return std::nullopt;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            if (kLayout[row][column] == wanted)
                return Pair { kRows[row], kColumns[column] };
        }
    }
    return std::nullopt;
}

QAudioFormat DtmfTone::format()
{
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

QByteArray DtmfTone::samples(QChar key, double volume, std::chrono::milliseconds toneLength)
{
    const auto pair = pairOf(key);
    if (!pair || toneLength.count() <= 0)
        return {};
    // At full volume each wave peaks near 11468, so their sum stays under 22937 and fits a qint16.
    const double amplitude = std::clamp(volume, 0.0, 1.0) * peakPerWave * 32767.0;
    // Multiplied before dividing, as 150 / 1000 would be 0: 48000 * 150 / 1000 gives 7200 samples.
    const qsizetype count = qsizetype(qint64(sampleRate) * toneLength.count() / 1000);
    const double fadeSamples = std::max(1.0, kFadeSeconds * sampleRate);
    QByteArray data(count * qsizetype(sizeof(qint16)), Qt::Uninitialized);
    char *out = data.data();
    const double lowStep = 2.0 * std::numbers::pi * pair->low / sampleRate;
    const double highStep = 2.0 * std::numbers::pi * pair->high / sampleRate;
    for (qsizetype i = 0; i < count; ++i) {
        // Distance to the nearer end: with a 240-sample fade, sample 0 is silent, sample 120 has
        // half height, and the last is silent again.
        const double edge = std::min(double(i), double(count - 1 - i));
        const double envelope = std::min(1.0, edge / fadeSamples);
        const double value
            = amplitude * envelope * (std::sin(lowStep * double(i)) + std::sin(highStep * double(i)));
        // Qt's audio formats are in the machine's own byte order.
        const auto sample = qint16(std::lround(value));
        std::memcpy(out + i * qsizetype(sizeof(qint16)), &sample, sizeof sample);
    }
    return data;
}

} // namespace qv
