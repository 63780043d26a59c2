#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQmlIntegration>

namespace qv {

/**
 * @brief The window's keys back, as a desktop user expects them on every pushed page:
 * Escape, Alt+Left and the Back key, when nothing in front takes the key (a field, a menu,
 * a dialog that closes on Escape). (The mouse's back button is an item's: a MouseArea over
 * the window that accepts that button alone.)
 *
 *   BackNavigation {
 *       window: root.Window.window
 *       onBackRequested: root.goBack()
 *   }
 *
 * It only tells; what going back means (a settings page saves first, the first page stays)
 * is the owner's.
 */
class BackNavigation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    explicit BackNavigation(QObject *parent = nullptr);
    ~BackNavigation() override;

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

    /// A key press that means "back" when nothing takes it.
    static bool isBackKey(int key, Qt::KeyboardModifiers modifiers);

Q_SIGNALS:
    void windowChanged();
    void backRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QQuickWindow> m_window;
    bool m_delivering = false;
};

} // namespace qv
