#pragma once

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv::test {

/**
 * @brief The application program run as its own process on the X server of the test, driven
 * through its window as a person drives it: xdotool moves the mouse, clicks and types (the
 * X server's test extension, so the program receives real input events), the window's
 * picture is read back from the X server, and what the program does is read from its log.
 *
 *   ProgramWindow app;
 *   app.setEnvironment(environment);          // QT_LOGGING_RULES turns the log areas on
 *   QVERIFY(app.launch(QSize(400, 710)));
 *   QVERIFY(app.type("agent@demo.quorvanta.test") && app.key("Return"));
 *   QVERIFY(app.logged("replaceAll: /core"));
 *
 * Every wait is bounded; a failing xdotool call is reported with qWarning and answers false.
 */
class ProgramWindow
{
public:
    /// `program` is the executable's path.
    explicit ProgramWindow(QString program);
    ~ProgramWindow();
    ProgramWindow(const ProgramWindow &) = delete;
    ProgramWindow &operator=(const ProgramWindow &) = delete;

    void setEnvironment(const QProcessEnvironment &environment);
    void setWorkingDirectory(const QString &directory);
    /// The program's command-line arguments (none by default).
    void setArguments(const QStringList &arguments) { m_arguments = arguments; }

    /// Starts the program and waits (bounded by `timeoutMs`) for its window, then sizes it and
    /// gives it the keyboard.
    bool launch(QSize size, int timeoutMs = 30000);
    /// Ends the program (the system's request, forced after three seconds: the program asks
    /// its user before it closes) and launches it again.
    bool restart(int timeoutMs = 30000);
    /// Ends the program (as restart() does).
    void stop();
    /// Waits (bounded) for the program to end by itself: its exit code, none when it did
    /// not end in time or crashed.
    std::optional<int> waitForExit(int timeoutMs);

    /// Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW).
    bool requestClose();

    bool click(QPoint at);
    /// xdotool key names, separated by blanks ("Tab", "ctrl+a BackSpace", "Return").
    bool key(const QString &keys);
    bool type(const QString &text);

    /// What the window shows now (null when it cannot be read).
    QImage grab() const;
    /// Saves what the window shows as the test artefact "<prefix>-<nn>-<name>.png" (numbered
    /// in order), a moment after the last input.
    QImage shot(const QString &name);
    void setShotPrefix(const QString &prefix) { m_prefix = prefix; }

    /// What the program wrote so far (both of its output channels).
    const QString &log();
    /// Waits (bounded) until the program has written `line` more than `before` times.
    bool logged(const QString &line, qsizetype before = 0, int timeoutMs = 30000);

    QString windowId() const { return m_window; }
    qint64 processId() const { return m_process.processId(); }

    /// A pixel's colour is within `tolerance` of `rgb` in each channel.
    static bool near(QRgb a, QRgb b, int tolerance);
    /// The centre of the topmost group of pixels of `rgb` inside `area` of `image`: rows that
    /// hold such pixels one after another (gaps of up to two rows) with at least `minimum`
    /// of them in all, so that a few stray pixels of a text's edges make no group.
    static std::optional<QPoint> topmostOf(
        const QImage &image, QRect area, QRgb rgb, int tolerance, int minimum);

private:
    std::optional<QString> xdotool(const QStringList &arguments, int timeoutMs = 10000);

    QString m_program;
    QStringList m_arguments;
    QProcess m_process;
    QString m_log;
    QString m_window;
    QSize m_size;
    QString m_prefix = QStringLiteral("program");
    int m_shots = 0;
};

} // namespace qv::test
