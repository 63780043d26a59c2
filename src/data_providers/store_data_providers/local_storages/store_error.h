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

/// The preferences file is there but cannot be read as the store (not a plain file, no
/// access, an I/O error).
class StoreUnreadableError : public StoreError
{
public:
    using StoreError::StoreError;
};

/// A change could not be written to the preferences file; neither the file nor the
/// store's in-memory entries changed.
class StoreWriteError : public StoreError
{
public:
    using StoreError::StoreError;
};

/**
 * A change that is in force (the store answers it to every reader) but not in the file yet:
 * the store's key is not kept or cannot be read now. The store writes it as soon as the
 * keyring answers; it is lost if the program ends before that (LocalStorage::unsavedKeys()
 * names it meanwhile).
 */
class StoreChangeHeld : public StoreError
{
public:
    using StoreError::StoreError;
};

/**
 * The encrypted store's key exists but cannot be read now: the keyring is locked, its
 * prompt was dismissed, it does not answer in time or is not running. Unlike a missing key,
 * this never lets the store be cleared or given a new key.
 */
class StoreKeyUnavailable : public StoreError
{
public:
    using StoreError::StoreError;
};

} // namespace qv
