#include "ui/navigation/keyboard_focus.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace qv {

KeyboardFocus::KeyboardFocus(QObject *parent)
    : QObject(parent)
{ }

KeyboardFocus::~KeyboardFocus()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void KeyboardFocus::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    if (m_window) {
        m_window->disconnect(this);
        QCoreApplication::instance()->removeEventFilter(this);
    }
    m_window = window;
    if (m_window) {
        // On the application: a press of the mouse reaches the window past the window's own
        // event filters.
        QCoreApplication::instance()->installEventFilter(this);
        connect(m_window, &QQuickWindow::activeFocusItemChanged, this, &KeyboardFocus::follow);
        // Once per drawn frame: the control may have moved (a list scrolled, a sheet rose).
        connect(m_window, &QQuickWindow::afterAnimating, this, [this] {
            if (m_shown)
                follow();
        });
    }
    Q_EMIT windowChanged();
    follow();
}

bool KeyboardFocus::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (watched != m_window)
            break;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !m_keyboard) {
            m_keyboard = true;
            // The focus moves while the key is delivered, after this filter.
            QMetaObject::invokeMethod(this, &KeyboardFocus::follow, Qt::QueuedConnection);
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        if (m_keyboard && watched == m_window) {
            m_keyboard = false;
            follow();
        }
        break;
    default:
        break;
    }
    return false;
}

QQuickItem *KeyboardFocus::hostOf(QQuickItem *item) const
{
    if (!m_window)
        return nullptr;
    QQuickItem *content = m_window->contentItem();
    // A popup's item sits in the window's overlay, itself a child of the content item.
    for (QQuickItem *at = item; at; at = at->parentItem()) {
        QQuickItem *above = at->parentItem();
        if (above && above->inherits("QQuickOverlay"))
            return at;
        if (above == content)
            return content;
    }
    return content;
}

void KeyboardFocus::follow()
{
    QQuickItem *focused = m_window ? m_window->activeFocusItem() : nullptr;
    const bool shown = m_keyboard && focused && focused->activeFocusOnTab() && focused->isVisible()
        && focused->width() > 0 && focused->height() > 0;
    QQuickItem *host = shown ? hostOf(focused) : nullptr;
    const QRectF rect = shown && host ? focused->mapRectToItem(host, focused->boundingRect()) : QRectF();
    if (shown == m_shown && focused == m_item && host == m_host && rect == m_rect)
        return;
    m_shown = shown && host;
    m_item = focused;
    m_host = host;
    m_rect = rect;
    Q_EMIT changed();
}

} // namespace qv
