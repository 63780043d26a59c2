/*
 * Turns byte counts into short texts in steps of 1024. Both methods pick the unit by size and
 * leave the rounding to scaled; counts below 1024, negative ones included, are printed as plain
 * bytes.
 */
#include "services/helpers/size_helper.h"

namespace qv {

namespace {

constexpr qint64 kib = 1024;
constexpr qint64 mib = kib * 1024;
constexpr qint64 gib = mib * 1024;

// bytes / unit with `decimals` decimals, halves rounded upwards, trailing zeros kept.
QString scaled(qint64 bytes, qint64 unit, int decimals, const char *suffix)
{
    __int128 scale = 1;
    for (int n = 0; n < decimals; ++n)
        scale *= 10;
    // Adding half a unit before dividing rounds to the nearest step: 1536 bytes in KB with 2
    // decimals give 308224 / 2048, cut to 150, hence "1.50". The 128-bit type keeps the
    // multiplication from overflowing for large counts.
    const __int128 numerator = __int128(bytes) * scale * 2 + unit;
    __int128 rounded = numerator / (2 * __int128(unit));
    if (numerator % (2 * __int128(unit)) < 0)
        --rounded; // floor for negative counts
    const qint64 value = qint64(rounded);
    QString text;
    if (decimals == 0) {
        text = QString::number(value);
    } else {
        const qint64 whole = value / qint64(scale);
        const qint64 fraction = std::abs(value % qint64(scale));
        // The padding keeps leading zeros of the fraction: a value of 105 reads "1.05", not "1.5".
        // The sign is added by hand where the whole part is 0 and would lose it.
        text = (value < 0 && whole == 0 ? QStringLiteral("-") : QString()) + QString::number(whole) + u'.'
            + QStringLiteral("%1").arg(fraction, decimals, 10, QLatin1Char('0'));
    }
    return text + QLatin1String(suffix);
}

} // namespace

QString SizeHelper::readableSize(qint64 bytes)
{
    if (bytes < kib)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < mib)
        return scaled(bytes, kib, 2, " KB");
    if (bytes < gib)
        return scaled(bytes, mib, 2, " MB");
    return scaled(bytes, gib, 1, " GB");
}

QString SizeHelper::readableCacheSize(qint64 bytes)
{
    if (bytes < kib)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < mib)
        return scaled(bytes, kib, 0, " KB");
    if (bytes < gib)
        return scaled(bytes, mib, 0, " MB");
    return scaled(bytes, gib, 1, " GB");
}

} // namespace qv
