#pragma once

#include <QString>

namespace qv::StringExtension {

/// Each blank-separated piece with its first character upper-cased and the rest
/// lower-cased; runs of blanks survive ("INIT call" gives "Init Call").
QString titleCase(const QString &text);

} // namespace qv::StringExtension
