#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace qv::test {

/**
 * @brief The desktop's `xdg-open` as the test wants it, whatever the machine has installed,
 * while the object lives: one of the test's making first on the PATH, which writes each
 * address it is given to a file and answers as told, the way the desktop's opener answers
 * with a browser (exit 0), with none (exit 3: no program for the address), or while it waits
 * on a browser it started (it keeps running); or none at all (`Missing`: the PATH holds every
 * program it held before but `xdg-open`).
 *
 * The PATH of this process is changed, so programs started meanwhile find the same opener.
 *
 *   FakeDesktopOpener opener(FakeDesktopOpener::NoBrowser);
 *   ... the app opens a link ...
 *   QTRY_COMPARE(opener.addresses(), QStringList { url });
 */
class FakeDesktopOpener
{
public:
    enum Answer { Opens, NoBrowser, KeepsRunning, Missing };

    explicit FakeDesktopOpener(Answer answer);
    ~FakeDesktopOpener();
    FakeDesktopOpener(const FakeDesktopOpener &) = delete;
    FakeDesktopOpener &operator=(const FakeDesktopOpener &) = delete;

    bool isValid() const { return m_valid; }
    /// Every address handed over so far, oldest first (none while the opener is `Missing`).
    QStringList addresses() const;

private:
    bool writeOpener(Answer answer);
    bool linkAllButTheOpener();

    QTemporaryDir m_dir;
    QByteArray m_path;
    bool m_valid = false;
};

} // namespace qv::test
