#pragma once

#include "bloc/provider/route_scope.h"
#include "bloc/voip/voip_bloc.h"
#include "support/dbus_fake_services.h"
#include "support/dbus_session.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"
#include "support/manual_timer_source.h"

#include <QPointer>
#include <QString>

#include <memory>

namespace qv {
class DialerBloc;
class MediaEngine;
class SipUserAgent;
} // namespace qv

namespace qv::test {

class KamailioServer;

/**
 * @brief What the desks of a test program stand on: the local service, a home folder of the
 * program's own and a private session bus with a notification server. open() in
 * initTestCase, close() in cleanupTestCase, `service.reset()` before each test.
 */
struct KamailioDeskPeers
{
    LocalServiceFixture service;
    SignInEnvironment home; ///< only the temporary home of the program
    DBusSession bus;
    TestNotificationServer notifications;

    bool open(QString *error);
    void close();
};

/**
 * @brief One agent's desk on the telephony plant: a store of its own with the demo agent
 * signed in, and the telephony controller that the main page's provider makes over it, on the
 * application's own user agent registered as `user` with the given media engine. The call
 * clock is the test's to move; the call sounds are written down.
 *
 *   KamailioDesk desk(QStringLiteral("4601"));
 *   desk.open(media, plant);
 *   QTRY_VERIFY(desk.isUp());
 *   DialerBloc *pad = desk.dialer();   // the dial pad over the same controller
 */
struct KamailioDesk
{
    explicit KamailioDesk(QString login = {});
    ~KamailioDesk();
    KamailioDesk(const KamailioDesk &) = delete;
    KamailioDesk &operator=(const KamailioDesk &) = delete;

    QString user;
    SignInEnvironment env;
    ManualTimerSource timers;
    std::unique_ptr<RouteScope> scope;
    QPointer<VoIPBloc> bloc;
    QPointer<SipUserAgent> agent;

    const VoIPState &state() const { return bloc->state(); }

    /// Signs in, lets several calls ring at once and makes the controller.
    void open(MediaEngine &media, KamailioServer &server);
    /// The dial pad's controller over this desk's telephony controller, made at first use.
    DialerBloc *dialer();
    /// Closes the dial pad and the controller and waits for them.
    void closeController();
    /// Forgets the store (after closeController, once the last history refreshes are done).
    void clear();
    /// Registered over a connected transport.
    bool isUp() const;
    /// The live SIP call of a listed call (null when gone).
    SipCall *sipCall(const QString &callId) const;
    /// The listed call with that number talking (none otherwise).
    std::optional<ExtendedCall> talkingWith(const QString &number) const;
    /// Whether the listed call with that id is talking.
    bool talking(const QString &callId) const;

private:
    std::unique_ptr<RouteScope> m_pad;
};

} // namespace qv::test
