#pragma once

#include <QObject>
#include <QPointer>
#include <QtQmlIntegration>

#include <memory>

namespace qv {

class EventsRepository;
class UserRepository;

/**
 * @brief The signed-in part of the working day behind the main page, and the one owner of
 * the two event channels: while it is open they are connected for the stored user.
 *
 * The root object opens one when the user is authenticated and closes it on sign-out. The
 * main page's controller asks it to connect again (the internet is back, the computer woke)
 * or to drop the connections for a while (the internet is gone); nobody else connects or
 * closes the channels. The controllers' listeners are theirs: the session never removes
 * them. A connection still being set up when the session closes is closed again as soon as
 * it is made, so a quick sign-out never leaves a channel open.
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
    /// Connects the channels again while open (a connection under way is not restarted).
    void reconnect();
    /// Drops the connections while open, keeping what the channels were set up for.
    void suspend();
    /// Closes the channels (their ids are reset); the listeners stay with their owners.
    void close();
    bool isOpen() const { return m_open && !*m_closed; }
    QString signedInSip() const;

private:
    void connectChannels();

    QPointer<EventsRepository> m_events;
    UserRepository *m_users = nullptr; // lives as long as the application
    bool m_open = false;
    std::shared_ptr<bool> m_closed = std::make_shared<bool>(false);
    std::shared_ptr<bool> m_connecting = std::make_shared<bool>(false);
};

} // namespace qv
