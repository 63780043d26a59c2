#include "services/helpers/file_replacement.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qv::FileReplacement {

namespace {

constexpr qint64 kChunk = 256LL * 1024;

[[noreturn]] void fail(const QString &what, const QString &reason)
{
    throw FileReplacementError((what + QStringLiteral(": ") + reason).toStdString());
}

} // namespace

void copy(const QString &source, const QString &target)
{
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read ") + source, input.errorString());
    const QFileInfo place(target);
    if (place.isDir() && !place.isSymLink())
        fail(QStringLiteral("cannot replace ") + target, QStringLiteral("it is a folder"));
#ifdef Q_OS_UNIX
    // The same file under another path (through a linked folder): the copy would take the
    // source's own place, and whoever still writes to the source would write to nothing.
    // A link standing at the target itself is another file: it is replaced, not followed.
    struct stat from = {};
    struct stat to = {};
    if (::fstat(input.handle(), &from) == 0 && ::lstat(QFile::encodeName(target).constData(), &to) == 0
        && from.st_dev == to.st_dev && from.st_ino == to.st_ino)
        fail(QStringLiteral("cannot replace ") + target, QStringLiteral("it is the file being copied"));
#endif
    // A short name of its own beside the target (the target's own name may already be as long
    // as names go), made exclusively: nothing planted is written through.
    QTemporaryFile output(place.absolutePath() + QStringLiteral("/.qv-XXXXXX.part"));
    if (!output.open())
        fail(QStringLiteral("cannot write beside ") + target, output.errorString());
    while (!input.atEnd()) {
        const QByteArray chunk = input.read(kChunk);
        if (chunk.isEmpty() && input.error() != QFileDevice::NoError)
            fail(QStringLiteral("cannot read ") + source, input.errorString());
        if (output.write(chunk) != chunk.size())
            fail(QStringLiteral("cannot write beside ") + target, output.errorString());
    }
    if (!output.flush())
        fail(QStringLiteral("cannot write beside ") + target, output.errorString());
#ifdef Q_OS_UNIX
    // On the disk before it takes the name: a crash never leaves an empty file in its place.
    if (::fsync(output.handle()) != 0)
        fail(QStringLiteral("cannot write beside ") + target, qt_error_string(errno));
#endif
    const QString written = output.fileName();
    output.close();
    // rename() replaces what stands at the target (a file, or a link itself) in one step.
    if (std::rename(QFile::encodeName(written).constData(), QFile::encodeName(target).constData()) != 0)
        fail(QStringLiteral("cannot put the copy in place of ") + target, qt_error_string(errno));
    output.setAutoRemove(false);
}

} // namespace qv::FileReplacement
