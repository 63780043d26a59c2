// A QML module that Qt's file dialog needs is not there (Qt.labs.folderlistmodel: this program
// runs in a mount namespace of its own, with an empty folder over the module's folder, as a
// machine without its package has it): in the running application on a real X server, with a
// call in conversation, "Choose file ..." on the ringtone page names the module and its
// package in an alert instead of opening a dialog that would fail to load and crash the
// program; the program and the call go on.
#include "app/app_routes.h"
#include "bloc/voip/voip_bloc.h"
#include "support/main_page_window.h"

#include <QDir>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <unistd.h>

#include <vector>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int kWait = 15000;
const char *const kHidden = "QV_QML_MODULE_HIDDEN";

QString moduleFolder()
{
    return QLibraryInfo::path(QLibraryInfo::QmlImportsPath) + QStringLiteral("/Qt/labs/folderlistmodel");
}

} // namespace

class TstXvfbMissingQmlModule : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainPageWindow> m_app;
    QPointer<FakeSipCall> m_call;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet(kHidden), "the module's folder is not hidden from this program");
        QVERIFY(QDir(moduleFolder()).entryList(QDir::Files).isEmpty());
        m_app = std::make_unique<MainPageWindow>(QStringLiteral("missing-qml-module"));
        QVERIFY2(m_app->open(), qPrintable(m_app->errorText()));
        m_app->lineUp();
        m_app->turnOffWrapUpTime();
        m_app->resize(420, 760);
    }

    void cleanupTestCase()
    {
        if (m_call)
            m_call->emitReport(SipCallEvent::ended, 200, SipOriginator::remote);
        if (m_app)
            m_app->close();
    }

    void theAgentIsToldWhatIsMissing()
    {
        m_call = m_app->incoming(QStringLiteral("missing-1"), QStringLiteral("380501238888"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->item(QStringLiteral("action_Pick up call")), kWait);
        QVERIFY(m_app->settle());
        QVERIFY(m_app->click(QStringLiteral("action_Pick up call")));
        QTRY_VERIFY_WITH_TIMEOUT(m_call->answerCount > 0, kWait);
        m_call->emitReport(SipCallEvent::confirmed);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->item(QStringLiteral("action_Mute")), kWait);

        m_app->navigator()->push(AppRoutes::notificationsAndSoundsSettings);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->item(QStringLiteral("chooseRingtoneButton")), kWait);
        QVERIFY(m_app->click(QStringLiteral("chooseRingtoneButton")));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->snackText(),
            QStringLiteral(
                "This window cannot open: the QML module Qt.labs.folderlistmodel is not installed or "
                "cannot be loaded (Debian package qml6-module-qt-labs-folderlistmodel)."),
            kWait);
        QVERIFY(!m_app->item(QStringLiteral("fileDialogListView")));
        m_app->grab(QStringLiteral("ringtone-picker-module-missing"));

        // The program and the call go on: the page closes, the call page shows the call.
        QTest::qWait(500);
        QVERIFY(m_call->terminations.isEmpty());
        QVERIFY(m_app->voip()->state().activeCall.has_value());
        m_app->navigator()->pop();
        QTRY_COMPARE_WITH_TIMEOUT(m_app->navigator()->currentName(), AppRoutes::call, kWait);
        QVERIFY(m_app->item(QStringLiteral("action_Hangup call")));
    }
};

int main(int argc, char **argv)
{
    // Runs itself again in a mount namespace of its own, an empty folder bound over the
    // module's: the machine's other programs keep the module.
    if (!qEnvironmentVariableIsSet(kHidden) && QDir(moduleFolder()).exists()) {
        qputenv(kHidden, "1");
        const QByteArray target = moduleFolder().toLocal8Bit();
        std::vector<const char *> command { "unshare", "--mount", "--propagation", "private", "--", "sh",
            "-c", "empty=$(mktemp -d) && mount --bind \"$empty\" \"$1\" && shift && exec \"$@\"", "sh",
            target.constData() };
        for (int i = 0; i < argc; ++i)
            command.push_back(argv[i]);
        command.push_back(nullptr);
        execvp("unshare", const_cast<char *const *>(command.data()));
        perror("unshare");
        return 1;
    }
    qputenv(kHidden, "1");
    QGuiApplication app(argc, argv);
    TstXvfbMissingQmlModule test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_xvfb_missing_qml_module.moc"
