/*
 * Turns two folders fixed at compile time into paths, creating the artefacts folder on request.
 */
#include "support/test_support.h"

#include <QDir>

namespace qv::test {

QString artifactsDir()
{
    const QString path = QStringLiteral(QV_TEST_ARTIFACTS_DIR);
    QDir().mkpath(path);
    return path;
}

QString dataFile(const QString &name)
{
    return QStringLiteral(QV_TEST_DATA_DIR) + u'/' + name;
}

} // namespace qv::test
