#pragma once

#include <QObject>
#include <QPointer>
#include <QtQmlIntegration>

#include <memory>

namespace qv {

class EventsRepository;
class UserRepository;

/**
 * @brief The signed-in part of the working day behind the main page: while it is open the
 * two event channels are connected for the stored user.
 *
 * The root object opens one when the user is authenticated and closes it on sign-out. A
 * connection still being set up when the session closes is closed again as soon as it is
 * made, so a quick sign-out never leaves a channel open.
 */
class CoreSession : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application root opens the session of a signed-in user.")
    /// The SIP login of the signed-in user ("" when the store holds none).
    Q_PROPERTY(QString signedInSip READ signedInSip CONSTANT)

public:
    CoreSession(EventsRepository *events, UserRepository *users, QObject *parent = nullptr);
    ~CoreSession() override;

    /// Connects both event channels for the stored user, without waiting.
    void open();
    /// Removes the channels' listeners and closes them (their ids are reset).
    void close();
    bool isOpen() const { return m_open && !*m_closed; }
    QString signedInSip() const;

private:
    QPointer<EventsRepository> m_events;
    UserRepository *m_users = nullptr; // lives as long as the application
    bool m_open = false;
    std::shared_ptr<bool> m_closed = std::make_shared<bool>(false);
};

} // namespace qv
