#pragma once

#include <QObject>
#include <QQuickWindow>
#include <QTest>

namespace qv::test {

/**
 * @brief Waits for a Quick window's next swapped frame.
 *
 * The threaded render loop sends `frameSwapped` from its render thread: a QSignalSpy on it
 * is called on that thread and could be destroyed on this one while a frame is being sent.
 * Here each frame is counted on the thread that made the waiter, through its event queue.
 */
class FrameSwaps
{
public:
    explicit FrameSwaps(QQuickWindow *window)
    {
        QObject::connect(
            window, &QQuickWindow::frameSwapped, &m_context, [this] { ++m_count; }, Qt::QueuedConnection);
    }

    /// Whether a frame was swapped within `timeoutMs` from now.
    bool wait(int timeoutMs)
    {
        const int before = m_count;
        return QTest::qWaitFor([&] { return m_count > before; }, timeoutMs);
    }

private:
    int m_count = 0;
    QObject m_context; // goes first, and its connection with it
};

} // namespace qv::test
