#pragma once

#include <QCoro/QCoroTask>
#include <QUrl>

namespace qv {

/**
 * @brief Hands an address to the desktop's opener (the browser for a web page, the mail
 * program for "mailto:") and tells whether something took it.
 *
 * QDesktopServices answers true as soon as `xdg-open` has started, also when it then finds no
 * browser: the agent saw nothing happen and was told nothing. Where `xdg-open` is on the PATH
 * it is run here instead and its answer awaited for up to `answerMs`: an exit code other than
 * 0 means nothing opened the address; an opener still running by then (it waits on a browser
 * it started) counts as opened and is left running, also after the program ends. Without
 * `xdg-open`, QDesktopServices answers (its own handlers included).
 *
 * The address is handed over as one argument, never as part of a command line.
 */
class SystemOpener
{
public:
    static constexpr int answerMs = 4000;

    static QCoro::Task<bool> open(QUrl url);
};

} // namespace qv
