#pragma once

#include <QString>

namespace qv {

/// The stack of the calling thread as text, one frame per line (the caller's frame first).
/// The program's logger (app/app_logs.h) prints it with its error lines.
QString currentStackTrace();

} // namespace qv
