#pragma once

#include <QString>

namespace qv {

/// Byte counts for people.
class SizeHelper
{
public:
    /// "1023 B", "1.50 KB", "1.00 MB", "1.0 GB" (halves rounded up).
    static QString readableSize(qint64 bytes);
    /// As readableSize, but KB and MB without decimals ("2 KB", "1 MB", "1.0 GB").
    static QString readableCacheSize(qint64 bytes);
};

} // namespace qv
