/*
 * Swaps the PATH of the process for one in which the test decides what `xdg-open` is. The
 * constructor fills a temporary folder with either a script or links to the other programs, and
 * only then changes PATH. The script and addresses() meet in one file of that folder.
 */
#include "support/fake_desktop_opener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qv::test {

namespace {

const QString openerName = QStringLiteral("xdg-open");

} // namespace

FakeDesktopOpener::FakeDesktopOpener(Answer answer)
    : m_path(qgetenv("PATH"))
{
    // Each early return leaves PATH untouched and isValid() false.
    if (!m_dir.isValid())
        return;
    const bool ready = answer == Missing ? linkAllButTheOpener() : writeOpener(answer);
    if (!ready)
        return;
    // Without an opener the folder stands for the whole PATH: another entry could hold one.
    qputenv("PATH", answer == Missing ? m_dir.path().toUtf8() : m_dir.path().toUtf8() + ':' + m_path);
    m_valid = true;
}

FakeDesktopOpener::~FakeDesktopOpener()
{
    qputenv("PATH", m_path);
}

bool FakeDesktopOpener::writeOpener(Answer answer)
{
    QFile file(m_dir.filePath(openerName));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray log = m_dir.filePath(QStringLiteral("addresses")).toUtf8();
    // Appends the first argument as a line of its own, so a second launch adds to the list instead
    // of replacing it.
    QByteArray body = "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log + "'\n";
    switch (answer) {
    case Opens:
        body += "exit 0\n";
        break;
    case NoBrowser:
        body += "exit 3\n";
        break;
    case KeepsRunning:
        // exec puts the sleep in the shell's place, so the process that was started is itself the
        // one that stays.
        body += "exec sleep 30\n";
        break;
    case Missing:
        return false;
    }
    file.write(body);
    file.close();
    // Without the execute bit a PATH search would pass the script over.
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Every program of the PATH by its own name, the first of a name winning as on the PATH,
// except the opener.
bool FakeDesktopOpener::linkAllButTheOpener()
{
    const QDir links(m_dir.path());
    for (const QString &entry : QString::fromLocal8Bit(m_path).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QDir folder(entry);
        // Skips the folder being filled, should PATH already name it.
        if (folder.absolutePath() == links.absolutePath())
            continue;
        const QFileInfoList programs
            = folder.entryInfoList(QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
        for (const QFileInfo &program : programs) {
            // With a `git` in two PATH folders, the earlier one is linked and the later one is
            // skipped here.
            if (program.fileName() == openerName || links.exists(program.fileName()))
                continue;
            if (!QFile::link(program.absoluteFilePath(), links.filePath(program.fileName())))
                return false;
        }
    }
    return !links.exists(openerName);
}

QStringList FakeDesktopOpener::addresses() const
{
    QFile file(m_dir.filePath(QStringLiteral("addresses")));
    // The file first appears when the script runs, so before that the list is empty.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace qv::test
