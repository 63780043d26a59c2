/*
 * Runs the program as a child process and works on it from outside: input goes through xdotool,
 * the close request through xcb, and pictures come from the screen. launch() comes first, because
 * it finds the window id that click(), requestClose() and grab() use and gives that window the
 * focus, on which key() and type() depend as they name no window. The child's output reaches m_log
 * only when log() is called, so stop(), waitForExit() and logged() all go through it.
 */
#include "support/program_window.h"

#include "support/test_support.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <cstdlib>
#include <xcb/xcb.h>

namespace qv::test {

ProgramWindow::ProgramWindow(QString program)
    : m_program(std::move(program))
{ }

ProgramWindow::~ProgramWindow()
{
    stop();
}

void ProgramWindow::setEnvironment(const QProcessEnvironment &environment)
{
    m_process.setProcessEnvironment(environment);
}

void ProgramWindow::setWorkingDirectory(const QString &directory)
{
    m_process.setWorkingDirectory(directory);
}

bool ProgramWindow::launch(QSize size, int timeoutMs)
{
    // Kept before anything can fail, so that restart() can ask for the same size.
    m_size = size;
    m_process.start(m_program, m_arguments);
    if (!m_process.waitForStarted(10000)) {
        qWarning("the program did not start: %s", qPrintable(m_process.errorString()));
        return false;
    }
    // With --sync the search itself waits until a visible window of this process exists; timeoutMs
    // bounds that wait from outside.
    const std::optional<QString> found
        = xdotool({ QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--pid"), QString::number(m_process.processId()) },
            timeoutMs);
    if (!found || found->isEmpty()) {
        qWarning("no window of the program: %s", qPrintable(log().right(3000)));
        return false;
    }
    // xdotool prints one id per line and the text is already trimmed, so the last piece is an id:
    // "111\n222" gives 222.
    m_window = found->split(u'\n').last();
    return xdotool({ QStringLiteral("windowsize"), QStringLiteral("--sync"), m_window,
               QString::number(size.width()), QString::number(size.height()) })
        && xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_window });
}

bool ProgramWindow::restart(int timeoutMs)
{
    stop();
    // The log runs on across restarts, so lines of the earlier run still count in logged(); take
    // the count of a line afterwards as its `before`.
    m_log += QStringLiteral("\n--- restarted ---\n");
    return launch(m_size, timeoutMs);
}

void ProgramWindow::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Collects the last output while the process object still holds it, since a restart uses the
    // same object again.
    log();
}

std::optional<int> ProgramWindow::waitForExit(int timeoutMs)
{
    // The state is asked first because waitForFinished() also answers false for a process that has
    // already ended.
    const bool ended = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
    log();
    if (!ended || m_process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return m_process.exitCode();
}

bool ProgramWindow::requestClose()
{
    if (m_window.isEmpty())
        return false;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    // xcb reports a failed connection through the object it returns, which still has to be
    // released.
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        qWarning("requestClose: no X server");
        return false;
    }
    const auto atom = [connection](const char *name) -> xcb_atom_t {
        // The 0 lets the server create an atom that does not exist yet. The reply belongs to the
        // caller and is released with free().
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    };
    const xcb_atom_t protocols = atom("WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom("WM_DELETE_WINDOW");
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(m_window.toULongLong());
    // The form that ICCCM lays down for a close request: the type is WM_PROTOCOLS, the first value
    // names the protocol and the second is a time.
    event.type = protocols;
    event.data.data32[0] = deleteWindow;
    event.data.data32[1] = XCB_CURRENT_TIME;
    const xcb_void_cookie_t sent = xcb_send_event_checked(
        connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    // Waits for the server's verdict, so the message has been handled before the connection closes
    // and a window that is gone shows as an error. Success means that the message was delivered,
    // not that the program closes; waitForExit() tells that.
    xcb_generic_error_t *error = xcb_request_check(connection, sent);
    const bool ok = protocols != XCB_ATOM_NONE && deleteWindow != XCB_ATOM_NONE && !error;
    std::free(error);
    xcb_disconnect(connection);
    return ok;
}

bool ProgramWindow::click(QPoint at)
{
    // Moving and clicking in a single xdotool call keeps the two in order; --window makes the
    // coordinates relative to the program's window.
    return xdotool(
        { QStringLiteral("mousemove"), QStringLiteral("--window"), m_window, QString::number(at.x()),
            QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1") })
        .has_value();
}

bool ProgramWindow::key(const QString &keys)
{
    QStringList arguments { QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60") };
    // Each key goes as an argument of its own: "ctrl+a BackSpace" becomes two presses, one after
    // the other.
    arguments += keys.split(u' ', Qt::SkipEmptyParts);
    return xdotool(arguments).has_value();
}

bool ProgramWindow::type(const QString &text)
{
    return xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("120"), text })
        .has_value();
}

QImage ProgramWindow::grab() const
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || m_window.isEmpty())
        return {};
    // topmostOf() reads rows as 32-bit QRgb values, so the picture is brought into that format
    // here.
    return screen->grabWindow(m_window.toULongLong()).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage ProgramWindow::shot(const QString &name)
{
    QTest::qWait(300); // the frame that follows the last input
    QImage image = grab();
    QDir().mkpath(artifactsDir());
    image.save(
        QDir(artifactsDir())
            .filePath(
                QStringLiteral("%1-%2-%3.png").arg(m_prefix).arg(++m_shots, 2, 10, QChar(u'0')).arg(name)));
    return image;
}

const QString &ProgramWindow::log()
{
    m_log += QString::fromUtf8(m_process.readAllStandardError());
    m_log += QString::fromUtf8(m_process.readAllStandardOutput());
    return m_log;
}

bool ProgramWindow::logged(const QString &line, qsizetype before, int timeoutMs)
{
    // qWaitFor() keeps events running while it polls. If the line already stands in the log twice,
    // `before` = 2 waits for the third.
    return QTest::qWaitFor([&] { return log().count(line) > before; }, timeoutMs);
}

bool ProgramWindow::near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

std::optional<QPoint> ProgramWindow::topmostOf(
    const QImage &image, QRect area, QRgb rgb, int tolerance, int minimum)
{
    // Keeps the row and pixel reads below inside the image; an area wholly outside it leaves no
    // rows and gives no point.
    area = area.intersected(image.rect());
    qint64 sumX = 0;
    qint64 sumY = 0;
    int count = 0;
    int gap = 0;
    // The three rows past the area count as empty, so a group that touches the bottom edge is
    // still closed and judged.
    for (int y = area.top(); y <= area.bottom() + 3; ++y) {
        int inRow = 0;
        if (y <= area.bottom()) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = area.left(); x <= area.right(); ++x) {
                if (near(line[x], rgb, tolerance)) {
                    sumX += x;
                    sumY += y;
                    ++inRow;
                }
            }
        }
        count += inRow;
        gap = inRow > 0 ? 0 : gap + 1;
        // The third empty row closes a group: pixels in rows 10, 11 and 14 belong together, and
        // row 17 ends them. Everything of the colour within those rows counts as one group,
        // however far apart sideways, and the result is the mean position.
        if (count > 0 && gap > 2) {
            if (count >= minimum)
                return QPoint(int(sumX / count), int(sumY / count));
            // Too few pixels: the group is dropped and the search goes on further down.
            sumX = sumY = 0;
            count = 0;
        }
    }
    return std::nullopt;
}

std::optional<QString> ProgramWindow::xdotool(const QStringList &arguments, int timeoutMs)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(timeoutMs) || tool.exitStatus() != QProcess::NormalExit
        || tool.exitCode() != 0) {
        tool.kill();
        tool.waitForFinished(1000);
        qWarning("xdotool %s failed: %s", qPrintable(arguments.join(u' ')),
            tool.readAllStandardError().constData());
        return std::nullopt;
    }
    // Success may well be an empty text, as for a mouse move, so callers tell failure by the
    // missing value and not by emptiness.
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

} // namespace qv::test
