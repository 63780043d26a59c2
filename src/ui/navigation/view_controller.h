#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQmlIntegration>

#include <memory>

namespace qv {

class RouteScope;

/**
 * @brief The controller of one view that lives exactly as long as the view: made from its
 * route's per-view provider when the view is made, closed and let go when the view goes.
 *
 *   Item {
 *       ViewController {
 *           id: history
 *           scope: root.routeScope            // the route that provides it ("routeScope")
 *           name: "callHistoryBloc"
 *       }
 *       Loader {
 *           active: history.controller !== null
 *           sourceComponent: CallHistoryView { callHistoryBloc: history.controller as CallHistoryBloc }
 *       }
 *   }
 *
 * The controller is made once, when the element is complete with both its scope and its
 * name; it stays the same for the element's life (a later change of either is ignored).
 */
class ViewController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// The route's scope (a RouteScope), as the route hands it to its view.
    Q_PROPERTY(QObject *scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QObject *controller READ controller NOTIFY controllerChanged)

public:
    explicit ViewController(QObject *parent = nullptr);
    ~ViewController() override;

    QObject *scope() const;
    void setScope(QObject *scope);
    QString name() const { return m_name; }
    void setName(const QString &name);
    QObject *controller() const { return m_controller.get(); }

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void scopeChanged();
    void nameChanged();
    void controllerChanged();

private:
    void make();

    QPointer<RouteScope> m_scope;
    QString m_name;
    std::unique_ptr<QObject> m_controller;
    bool m_complete = false;
};

} // namespace qv
