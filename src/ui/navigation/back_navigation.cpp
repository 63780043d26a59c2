#include "ui/navigation/back_navigation.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace qv {

BackNavigation::BackNavigation(QObject *parent)
    : QObject(parent)
{ }

BackNavigation::~BackNavigation()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void BackNavigation::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
    Q_EMIT windowChanged();
}

bool BackNavigation::isBackKey(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers pressed = modifiers & ~Qt::KeypadModifier;
    if (key == Qt::Key_Escape || key == Qt::Key_Back)
        return pressed == Qt::NoModifier;
    return key == Qt::Key_Left && pressed == Qt::AltModifier;
}

bool BackNavigation::eventFilter(QObject *watched, QEvent *event)
{
    // The event's type first: a window on its way out still sends events here (its hiding)
    // after its QQuickWindow part is gone, and reading the window pointer then would take a
    // plain QWindow for a QQuickWindow.
    if (event->type() != QEvent::KeyPress || m_delivering || watched != m_window)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (!isBackKey(key->key(), key->modifiers()))
        return false;
    // The window's items first: a field, a menu or a dialog may take the key itself.
    m_delivering = true;
    QPointer<BackNavigation> self(this);
    QCoreApplication::sendEvent(watched, event);
    if (!self)
        return true;
    m_delivering = false;
    if (!event->isAccepted())
        Q_EMIT backRequested();
    return true;
}

} // namespace qv
