#pragma once

#include <QLoggingCategory>

namespace qv {

/**
 * @brief The logging category of a source file's area: "qv." and the first folder under
 * src/ ("qv.sip", "qv.media", "qv.api", "qv.data_providers", "qv.repositories", "qv.bloc",
 * "qv.app", ...; "qv.main" for files outside such a folder).
 *
 * The categories are off for debug lines by default. While the debug level is none the
 * program writes no log, except the lines of an area that the user turns on with Qt's
 * logging rules, e.g. QT_LOGGING_RULES="qv.sip.debug=true": those go to the console.
 */
const QLoggingCategory &logCategoryOfFile(const char *sourceFile);

} // namespace qv
