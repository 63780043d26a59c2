#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace qv {

class BlocBase;

/**
 * @brief Shows the snack bars a controller asks for on the page that holds this object, each
 * after the current frame (never while the state that brought it is being bound), on `host`'s
 * snack-bar host: the snack-bar requests (SnackBarRequest) of the controller's presentation
 * stream, and the texts a view hands to alert() and info() from a controller's own one-shot
 * signals.
 *
 *   PresentedSnackBars {
 *       controller: root.clientsOnSiteBloc
 *       host: root
 *   }
 */
class PresentedSnackBars : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::BlocBase *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QQuickItem *host READ host WRITE setHost NOTIFY hostChanged)
    /// False: what the controller asks for meanwhile is not shown (a page out of view).
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)

public:
    using QObject::QObject;

    BlocBase *controller() const;
    void setController(BlocBase *controller);
    QQuickItem *host() const { return m_host; }
    void setHost(QQuickItem *host);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    /// Shows an alert (options as SnackBars::alert) after the current frame.
    Q_INVOKABLE void alert(const QString &text, const QVariantMap &options = {});
    /// Shows an info snack bar after the current frame.
    Q_INVOKABLE void info(const QString &text);

Q_SIGNALS:
    void controllerChanged();
    void hostChanged();
    void enabledChanged();

private:
    void showPresented(const QVariant &event);
    void show(bool info, const QString &text, const QVariantMap &options);

    QPointer<QObject> m_controller;
    QPointer<QQuickItem> m_host;
    bool m_enabled = true;
    QMetaObject::Connection m_connection;
};

} // namespace qv
