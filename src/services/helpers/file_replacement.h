#pragma once

#include <QString>

#include <stdexcept>

namespace qv {

/// A file that could not be put in place; the message says why (for the log).
class FileReplacementError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/**
 * @brief Puts a copy of a file in the place of another, whole or not at all, and never
 * through a link.
 *
 * The copy is written into a new file of its own beside the target (made exclusively, so no
 * link planted there is followed), flushed to the disk, and then renamed over the target in
 * one step: the target is the old file (or nothing) or the whole copy, also when the program
 * ends midway. A link standing at the target is replaced by the copy, not followed. A failure
 * leaves the target as it was and removes the partial copy. The copy is readable by the user
 * alone. A target that is the source itself under another path (through a linked folder) is
 * refused.
 */
namespace FileReplacement {

/// Copies `source` to `target`; throws FileReplacementError.
void copy(const QString &source, const QString &target);

} // namespace FileReplacement

} // namespace qv
