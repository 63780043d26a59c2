// The messengers tab of an account without a messenger manager id, on a real X server: the
// list's controller made by the main page's provider, the tab's view over it. It says how to
// start and links this project's Telegram, Viber and Messenger integration pages; screenshots
// at the three width classes are kept as test artefacts.

#include "bloc/messenger/messenger_bloc.h"
#include "bloc/messenger/messenger_routes.h"
#include "bloc/provider/app_context.h"
#include "bloc/provider/route_scope.h"
#include "env/env.h"
#include "repositories/user_repository.h"
#include "support/demo_sign_in.h"
#include "support/frame_swaps.h"
#include "support/local_service_fixture.h"
#include "support/test_support.h"
#include "support/themed_window.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

// Searches depth first, testing the starting item before its children, so the view itself could
// match. An item's isVisible() also reflects its ancestors, so a match inside a hidden parent
// doesn't count. Null input gives null.
QQuickItem *findVisible(QQuickItem *from, const QString &name)
{
    if (!from)
        return nullptr;
    if (from->objectName() == name && from->isVisible())
        return from;
    for (QQuickItem *child : from->childItems()) {
        if (QQuickItem *found = findVisible(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

// One service, engine and window serve the whole run. The test builds its own environment, bloc
// and view on top of them, and takes those three down again at its end.
class TstXvfbMessengerNoManager : public QObject
{
    Q_OBJECT

    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    QQmlApplicationEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
        QString error;
        m_window = showThemedWindow(this, m_engine, QSize(420, 760), &error);
        QVERIFY2(m_window, qPrintable(error));
    }

    void cleanupTestCase() { m_service.stop(); }

    void showsHowToStart()
    {
        m_env.rebuild();
        const User signedIn = signInDemoAgent(*m_env.repository);
        auto *users = m_env.context->repository<UserRepository>();
        // The signed-in user goes through JSON so that only veskId changes and the other
        // serialized fields keep their values. It is stored before the bloc is requested below,
        // because the test expects the bloc to settle on noVeskId.
        Json stored = users->getUser()->toJson();
        stored["veskId"] = nullptr;
        runTask(users->setUser(User::fromJson(stored)));

        RouteScope scope(m_env.context.get(), { messengerBlocProvider() });
        MessengerBloc *bloc = scope.get<MessengerBloc>();
        QVERIFY(bloc);
        QTRY_COMPARE_WITH_TIMEOUT(bloc->state().status, MessengerState::Status::noVeskId, 10000);

        QQmlComponent component(
            m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Telvano/Messenger/MessengerView.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // Both objects are passed as initial properties, so they are set before the component
        // finishes creation rather than assigned to a finished view.
        const QVariantMap properties { { QStringLiteral("messengerBloc"),
                                           QVariant::fromValue<QObject *>(bloc) },
            { QStringLiteral("navigator"), QVariant::fromValue<QObject *>(&m_env.context->navigator()) } };
        // The caller owns the created object. The setParentItem() call below sets only the visual
        // parent, which puts the view in the window's scene without handing over ownership.
        std::unique_ptr<QObject> made(component.createWithInitialProperties(properties));
        QVERIFY2(made, qPrintable(component.errorString()));
        auto *view = qobject_cast<QQuickItem *>(made.get());
        QVERIFY(view);
        auto *content = m_window->property("contentItem").value<QQuickItem *>();
        QVERIFY(content);
        view->setParentItem(content);

        // Each link must be its base address followed directly by the user's id: for id 101, the
        // base with "101" appended.
        const QString project = QString::number(signedIn.id());
        const QList<std::pair<const char *, QString>> links { { "integrationTelegram",
                                                                  Env::telegramIntegration() },
            { "integrationViber", Env::viberIntegration() },
            { "integrationMessenger", Env::messengerIntegration() } };
        for (const int width : { 330, 420, 760 }) {
            m_window->resize(width, 760);
            // Nothing here ties the view's size to the window, so it is resized by hand along with
            // it.
            view->setSize(QSizeF(width, 760));
            QTest::qWait(300);
            QVERIFY(findVisible(view, QStringLiteral("messengerNoVeskIdText")));
            QVERIFY(!findVisible(view, QStringLiteral("messengerDialogList")));
            for (const auto &[name, base] : links) {
                QQuickItem *link = findVisible(view, QString::fromLatin1(name));
                QVERIFY2(link, name);
                QCOMPARE(link->property("url").toString(), base + project);
                // Both edges are checked in scene coordinates: at width 330, a link at x 16 that
                // is 298 wide ends at 314 and fits.
                QVERIFY(link->mapToScene(QPointF(0, 0)).x() >= 0);
                QVERIFY(link->mapToScene(QPointF(link->width(), 0)).x() <= width);
            }
            // The swap watcher is created before the update is requested, so it cannot miss that
            // frame.
            qv::test::FrameSwaps swapped(m_window);
            m_window->requestUpdate();
            swapped.wait(2000);
            const QImage image = m_window->grabWindow();
            QVERIFY(!image.isNull());
            QVERIFY(image.save(artifactsDir() + QStringLiteral("/messenger-no-manager-%1.png").arg(width)));
        }
        // The view goes first because it was given the bloc and the navigator. The scope closes
        // next, and the environment holding the context is cleared last.
        made.reset();
        runTask(scope.close());
        m_env.clear();
    }
};

QTEST_MAIN(TstXvfbMessengerNoManager)
#include "tst_xvfb_messenger_no_manager.moc"
