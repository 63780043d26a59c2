#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

namespace qv {

/**
 * @brief Takes the keyboard focus away from `target` when a press lands anywhere in its window
 * outside it: a tap beside a field ends the editing, as on a phone.
 *
 *   TapOutsideUnfocus { target: field }
 *
 * The press is seen before the items under it get it, and is not taken: what was pressed
 * reacts as usual (another field takes the focus, a button its click). Presses inside
 * `area` (the target when none is given: a field with its own buttons) leave the focus where
 * it is.
 */
class TapOutsideUnfocus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(QQuickItem *area READ area WRITE setArea NOTIFY areaChanged)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)

public:
    explicit TapOutsideUnfocus(QObject *parent = nullptr);
    ~TapOutsideUnfocus() override;

    QQuickItem *target() const { return m_target; }
    void setTarget(QQuickItem *target);
    QQuickItem *area() const { return m_area; }
    void setArea(QQuickItem *area);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

Q_SIGNALS:
    void targetChanged();
    void areaChanged();
    void enabledChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void watch(QQuickWindow *window);

    QPointer<QQuickItem> m_target;
    QPointer<QQuickItem> m_area;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_windowChanged;
    QMetaObject::Connection m_focusChanged;
    bool m_enabled = true;
};

} // namespace qv
