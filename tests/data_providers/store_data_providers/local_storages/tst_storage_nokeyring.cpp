// The encrypted store where no Secret Service answers: the key is kept in a 0600 file.

#include "support/storage_store_cases.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

int main(int argc, char *argv[])
{
    qunsetenv("DISPLAY");
    QTemporaryDir nowhere;
    // A session bus address where nothing listens: every keyring request fails at once.
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + nowhere.filePath(QStringLiteral("no-bus"))).toUtf8());
    QCoreApplication app(argc, argv);
    qv::test::StorageStoreCases cases(false);
    return QTest::qExec(&cases, argc, argv);
}
