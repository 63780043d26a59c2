/*
 * Takes the focus from a target item when a press lands outside it, or outside the area item if
 * one is set. Changes of the target, its window, its focus or the enabled flag lead to follow(),
 * which decides whether a window needs watching. watch() moves the event filter to that window,
 * and eventFilter() judges the presses.
 */
#include "ui/form/tap_outside_unfocus.h"

#include <QPointerEvent>
#include <QQuickWindow>

namespace qv {

TapOutsideUnfocus::TapOutsideUnfocus(QObject *parent)
    : QObject(parent)
{ }

TapOutsideUnfocus::~TapOutsideUnfocus()
{
    watch(nullptr);
}

void TapOutsideUnfocus::setTarget(QQuickItem *target)
{
    if (m_target == target)
        return;
    // The old target may live on, and its signals must no longer call follow().
    if (m_target) {
        disconnect(m_windowChanged);
        disconnect(m_focusChanged);
    }
    m_target = target;
    if (m_target) {
        m_windowChanged = connect(m_target, &QQuickItem::windowChanged, this, &TapOutsideUnfocus::follow);
        m_focusChanged = connect(m_target, &QQuickItem::activeFocusChanged, this, &TapOutsideUnfocus::follow);
    }
    follow();
    Q_EMIT targetChanged();
}

void TapOutsideUnfocus::setArea(QQuickItem *area)
{
    if (m_area == area)
        return;
    m_area = area;
    Q_EMIT areaChanged();
}

void TapOutsideUnfocus::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    follow();
    Q_EMIT enabledChanged();
}

void TapOutsideUnfocus::follow()
{
    // The window's presses are watched only while the target holds the focus.
    const bool watching = m_enabled && m_target && m_target->hasActiveFocus();
    watch(watching ? m_target->window() : nullptr);
}

void TapOutsideUnfocus::watch(QQuickWindow *window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

bool TapOutsideUnfocus::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || !m_target || !m_target->hasActiveFocus())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        break;
    default:
        return false;
    }
    const QQuickItem *inside = m_area ? m_area.data() : m_target.data();
    // The switch lets through only mouse, touch and tablet presses, whose classes derive from
    // QPointerEvent, so the cast holds.
    const auto *press = static_cast<const QPointerEvent *>(event);
    // With several touch points, one inside is enough to keep the focus.
    for (const QEventPoint &point : press->points()) {
        if (inside->contains(inside->mapFromScene(point.scenePosition())))
            return false;
    }
    m_target->setFocus(false);
    // The press is not consumed, so the item under it still receives it.
    return false;
}

} // namespace qv
