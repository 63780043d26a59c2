#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QChar>

#include <chrono>
#include <optional>

namespace qv {

/**
 * @brief The sound of a telephone key: the two sine waves of its DTMF pair (ITU-T Q.23),
 * as 16-bit mono PCM.
 *
 * The twelve keys of a dial pad ("0"-"9", "*", "#") and the four extra keys "A"-"D" have a
 * pair; any other character has none.
 */
class DtmfTone
{
public:
    /// The low (row) and high (column) frequency of a key, in hertz.
    struct Pair
    {
        int low = 0;
        int high = 0;
        bool operator==(const Pair &) const = default;
    };

    static constexpr int sampleRate = 48000;
    /// Long enough to be heard as a key's tone, short enough not to lag behind fast typing.
    static constexpr std::chrono::milliseconds length { 150 };
    /// The peak of each of the two waves at full volume, as a share of full scale: the sum
    /// stays well below clipping.
    static constexpr double peakPerWave = 0.35;

    static std::optional<Pair> pairOf(QChar key);
    /// The format of samples(): mono, 16-bit signed, sampleRate.
    static QAudioFormat format();
    /// The key's tone at `volume` (0.0 to 1.0; values outside are clamped), with short
    /// fades at both ends so the speaker does not click. Empty for a key without a pair.
    static QByteArray samples(QChar key, double volume, std::chrono::milliseconds toneLength = length);
};

} // namespace qv
