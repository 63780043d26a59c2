// The telephony controller as the views reach it from QML: the state's typed values, the
// enumerations by their capitalised keys, the actions and the presentation error.

#include "bloc/provider/app_context.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"
#include "support/voip_harness.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

// The probe imports only QtQml and the application's module, and its bindings reduce the
// controller's state to plain properties that C++ reads by name. An enumeration key that QML
// cannot resolve is undefined, so the strict comparison using it stays false and the test waiting
// on it fails.
const char *const kView = R"(
import QtQml
import Telvano.Voip

QtObject {
    id: root
    required property VoIPBloc voipBloc
    readonly property voipCall active: root.voipBloc.state.activeCall
    readonly property int count: root.voipBloc.state.calls.length
    readonly property string firstId: root.count > 0 ? root.voipBloc.state.calls[0].callId : ""
    readonly property bool lineUp: root.voipBloc.state.transportStatus === VoIPState.Connected
        && root.voipBloc.state.registrationStatus === VoIPState.Registered
    readonly property bool ringing: root.active.valid && root.active.status === VoIPCall.Connecting
        && root.active.type === VoIPCall.Incoming
    readonly property bool talking: root.active.status === VoIPCall.Progress
    readonly property bool held: root.active.onHold
    readonly property string number: root.active.number
    readonly property bool routeToCallView: root.voipBloc.state.isAutoRouteToCallView
    readonly property bool mayCall: !root.voipBloc.state.disableOutgoingCall
    property bool actionError: false
    property string errorText: ""

    function accept() { root.voipBloc.accept(root.firstId) }
    function hold() { root.voipBloc.hold(root.firstId) }
    function callNowhere() { root.voipBloc.callNumber("301") }

    property Connections errors: Connections {
        target: root.voipBloc
        function onVoipError(error: int) {
            root.actionError = error === VoIPState.LineNotReadyError
            root.errorText = root.voipBloc.errorText(error)
        }
    }
}
)";

} // namespace

class TstVoipQml : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
        // The sign-in uses the repository that the rebuilt environment holds, so the rebuild has
        // to come first.
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
    }

    void cleanupTestCase()
    {
        m_env.clear();
        m_service.stop();
    }

    void theViewsReadAndDriveTheController()
    {
        // Declared before the engine and the views, so on leaving the test it is destroyed after
        // them and their bindings do not outlive the controller.
        VoipHarness voip(*m_env.context);
        voip.start();
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // The source comes from memory; the URL only names it in error messages and serves as the
        // base for relative paths.
        component.setData(kView, QUrl(QStringLiteral("qrc:/tests/VoipProbe.qml")));
        // voipBloc is a required property, so it has to be given at creation: without it no object
        // is made and the check below prints the component's error.
        std::unique_ptr<QObject> view(component.createWithInitialProperties(
            { { QStringLiteral("voipBloc"), QVariant::fromValue(voip.bloc()) } }));
        QVERIFY2(view, qPrintable(component.errorString()));

        QVERIFY(!view->property("lineUp").toBool());
        voip.lineUp();
        QVERIFY(view->property("lineUp").toBool());
        QVERIFY(view->property("mayCall").toBool());

        FakeSipCall *call = voip.incoming(QStringLiteral("A"), QStringLiteral("201"));
        // With call "A" the only one listed, firstId becomes "A", which is the id that accept()
        // and hold() pass on below.
        QTRY_VERIFY(view->property("ringing").toBool());
        QCOMPARE(view->property("count").toInt(), 1);
        QCOMPARE(view->property("number").toString(), QStringLiteral("201"));
        QTRY_VERIFY(view->property("routeToCallView").toBool());

        QMetaObject::invokeMethod(view.get(), "accept");
        VoipHarness::settle(40);
        // Exactly one answer is expected, so a view action that reached the call twice would fail
        // here too.
        QCOMPARE(call->answerCount, 1);
        call->emitReport(SipCallEvent::confirmed);
        QTRY_VERIFY(view->property("talking").toBool());
        QMetaObject::invokeMethod(view.get(), "hold");
        QTRY_VERIFY(view->property("held").toBool());

        // Without a user agent a call cannot be placed: the view hears a typed error.
        view.reset();
        voip.close();
        // The replaced factory yields a null agent and has to be in place before the restart.
        voip.makeAgent = [] { return std::unique_ptr<FakeSipUserAgent>(); };
        voip.start();
        // A fresh view starts with actionError false, so only the call made next can turn it true.
        std::unique_ptr<QObject> second(component.createWithInitialProperties(
            { { QStringLiteral("voipBloc"), QVariant::fromValue(voip.bloc()) } }));
        QVERIFY2(second, qPrintable(component.errorString()));
        QMetaObject::invokeMethod(second.get(), "callNowhere");
        QTRY_VERIFY(second->property("actionError").toBool());
        // No wait is needed: the handler sets actionError and errorText in one run, so the text is
        // there once the flag is seen.
        QVERIFY(!second->property("errorText").toString().isEmpty());
    }
};

// No GUI application is needed, as the probe is a plain QtObject without visual items.
QTEST_GUILESS_MAIN(TstVoipQml)
#include "tst_voip_qml.moc"
