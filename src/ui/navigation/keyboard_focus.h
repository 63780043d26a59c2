#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QtQmlIntegration>

namespace qv {

/**
 * @brief Where the keyboard's focus is, for the mark that shows it (the kit's FocusMark).
 *
 * While the agent moves the focus with Tab or Shift+Tab, `shown` is true and `rect` is the
 * focused control's rectangle in `host`'s coordinates; `host` is the item the mark belongs
 * in (the window's content, or the popup the control is in, so the mark is drawn above a
 * menu or dialog too). A press of the mouse or a touch hides the mark until the next Tab; an
 * item that Tab does not stop at (a page, a scope the program focused) shows none.
 *
 *   KeyboardFocus {
 *       id: focus
 *       window: root.Window.window
 *   }
 *   Rectangle { parent: focus.host; visible: focus.shown; x: focus.rect.x; ... }
 *
 * The rectangle follows the control on every frame the window draws while the mark shows.
 */
class KeyboardFocus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QRectF rect READ rect NOTIFY changed)
    Q_PROPERTY(QQuickItem *host READ host NOTIFY changed)
    Q_PROPERTY(QQuickItem *item READ item NOTIFY changed)

public:
    explicit KeyboardFocus(QObject *parent = nullptr);
    ~KeyboardFocus() override;

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    bool shown() const { return m_shown; }
    QRectF rect() const { return m_rect; }
    QQuickItem *host() const { return m_host; }
    QQuickItem *item() const { return m_shown ? m_item.data() : nullptr; }

Q_SIGNALS:
    void windowChanged();
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    QQuickItem *hostOf(QQuickItem *item) const;

    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_item;
    QPointer<QQuickItem> m_host;
    bool m_keyboard = false;
    bool m_shown = false;
    QRectF m_rect;
};

} // namespace qv
