#pragma once

#include <QString>
#include <stdexcept>

namespace qv {

/// A failure of the local store: I/O, a bad entry, a missing key.
class StoreError : public std::runtime_error
{
public:
    explicit StoreError(const QString &message)
        : std::runtime_error(message.toStdString())
    { }
};

/// The preferences file holds text that is not JSON.
class StoreFormatError : public StoreError
{
public:
    using StoreError::StoreError;
};

} // namespace qv
