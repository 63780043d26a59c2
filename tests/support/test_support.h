#pragma once

#include <QString>

namespace qv::test {

/// A folder under the build tree where tests leave screenshots and other artefacts.
QString artifactsDir();

/// Path of a file under tests/data.
QString dataFile(const QString &name);

} // namespace qv::test
