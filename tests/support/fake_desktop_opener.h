#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace qv::test {

/**
 * @brief An `xdg-open` of the test's making, first on the PATH while it lives: it writes each
 * address it is given to a file and answers as told, the way the desktop's opener answers
 * with a browser (exit 0), with none (exit 3: no program for the address), or while it waits
 * on a browser it started (it keeps running).
 *
 *   FakeDesktopOpener opener(FakeDesktopOpener::NoBrowser);
 *   ... the app opens a link ...
 *   QTRY_COMPARE(opener.addresses(), QStringList { url });
 */
class FakeDesktopOpener
{
public:
    enum Answer { Opens, NoBrowser, KeepsRunning };

    explicit FakeDesktopOpener(Answer answer);
    ~FakeDesktopOpener();

    bool isValid() const { return m_valid; }
    /// Every address handed over so far, oldest first.
    QStringList addresses() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
    bool m_valid = false;
};

} // namespace qv::test
