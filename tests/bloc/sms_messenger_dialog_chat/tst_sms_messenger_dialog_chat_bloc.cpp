// The SMS chat with one phone number as its route makes it, against the local service: the
// numbers it may send from, which open dialogue is the phone number's, and sending (the
// progress always ends; without a usable number nothing is sent and the page is told why).

#include "bloc/provider/app_context.h"
#include "bloc/sms_messenger_dialog_chat/sms_messenger_dialog_chat_bloc.h"
#include "bloc/sms_messenger_dialog_chat/sms_messenger_dialog_chat_routes.h"
#include "bloc/voip/voip_bloc.h"
#include "support/core_harness.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

// The cases drive one chat bloc and compare its state with the calls the local service recorded.
// init() gives each case a reset service, a rebuilt environment and a signed-in agent; open() then
// builds the core and, on top of it, the route's scope for one phone number. Faults are set before
// open() when loading has to meet them, and after it when only a later send should. This helper
// keeps the order of the numbers, so the comparisons check order as well as content.
QStringList numbersOf(const QList<SMSMessengerNumber> &numbers)
{
    QStringList list;
    for (const auto &n : numbers)
        list << n.nAlias();
    return list;
}

} // namespace

class TstSmsMessengerDialogChatBloc : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    // The route's scope is built over the core's scope, so the core must outlive it. Declaring
    // m_core first gives that order on destruction too, and cleanup() follows it explicitly.
    std::unique_ptr<CoreHarness> m_core;
    std::unique_ptr<RouteScope> m_scope;

    SMSMessengerDialogChatBloc *sms() const { return m_scope->get<SMSMessengerDialogChatBloc>(); }
    // The reference leads into the bloc of the current scope, so it is usable only between open()
    // and cleanup().
    const SMSMessengerDialogChatState &state() const { return sms()->state(); }

    void open(const QString &phone)
    {
        m_core = std::make_unique<CoreHarness>(*m_env.context);
        m_core->start();
        m_scope = std::make_unique<RouteScope>(
            m_env.context.get(), smsMessengerDialogChatRoute().providers, m_core->scope());
        // The phone number is put into the scope before sms() asks for the bloc for the first
        // time, so it is there when the bloc is made.
        m_scope->setArguments({ { QStringLiteral("phone"), phone } });
        QVERIFY(sms());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
    }

    void cleanupTestCase() { m_service.stop(); }

    void init()
    {
        // Cases compare exact call counts, so calls and faults of an earlier case must be gone.
        // sendEndsProgress, for example, runs once per data row and expects one sendMessage each
        // time.
        QVERIFY(m_service.reset());
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
    }

    void cleanup()
    {
        // The scope is null when a case failed before open() got that far. Teardown runs in the
        // reverse order of the set-up: scope, core, environment.
        if (m_scope)
            runTask(m_scope->close());
        m_scope.reset();
        m_core.reset();
        m_env.clear();
    }

    void phoneNumberDialogue_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("dialogId");
        QTest::newRow("same number") << "+380441230099"
                                     << "d-1004";
        // Both spellings have to find d-1004, so the match cannot depend on the leading plus.
        QTest::newRow("without the plus") << "380441230099"
                                          << "d-1004";
        QTest::newRow("a Telegram dialogue is not an SMS one") << "+380441230007"
                                                               << "";
    }

    void phoneNumberDialogue()
    {
        QFETCH(QString, phone);
        QFETCH(QString, dialogId);
        open(phone);
        QVERIFY(CoreHarness::settleUntil([this] { return state().isLoaded(); }));
        QCOMPARE(state().dialogId, dialogId);
        QCOMPARE(state().hasDialog(), !dialogId.isEmpty());
        // The active turbosms integration adds its bot name as an own number.
        QCOMPARE(numbersOf(state().numbers), (QStringList { "+380441110000", "+493012340000", "TurboSMS" }));
        // Here all the numbers are usable, so both lists are equal; noUsableNumber() covers a
        // listed number that is not.
        QCOMPARE(
            numbersOf(state().usableNumbers), (QStringList { "+380441110000", "+493012340000", "TurboSMS" }));
        if (!dialogId.isEmpty()) {
            // The newest page; the dialogue holds more.
            QCOMPARE(state().chatMessages.size(), 25);
            QVERIFY(!state().isLastMessages());
            QCOMPARE(state().sendRoute(), SMSMessengerDialogChatState::SendRoute::inDialog);
        }
    }

    // Older messages: the next page goes behind the shown ones, with progress while it comes,
    // until the dialogue's first message; then nothing more is asked.
    void pagingBack()
    {
        open(QStringLiteral("+380441230099"));
        QVERIFY(CoreHarness::settleUntil([this] { return state().isLoaded() && state().hasDialog(); }));
        bool progressShown = false;
        // The loading flag may rise and fall again between two polls, so it is caught from the
        // signal and kept. The handler writes to a local variable, which is why it is disconnected
        // before the case ends.
        const QMetaObject::Connection watch = connect(sms(), &SMSMessengerDialogChatBloc::stateChanged, this,
            [this, &progressShown] { progressShown = progressShown || state().isDataLoading; });
        const QString newest = state().chatMessages.first().messageId();
        sms()->loadOlder();
        // The first page holds 25 messages and the dialogue 40, so one further page brings the
        // remaining 15.
        QVERIFY(CoreHarness::settleUntil([this] { return state().chatMessages.size() == 40; }));
        disconnect(watch);
        QVERIFY(!state().isDataLoading);
        QVERIFY(state().isLastMessages());
        QVERIFY(progressShown);
        // The list runs from newest to oldest: the first entry is unchanged after loading and the
        // dialogue's oldest message is now last.
        QCOMPARE(state().chatMessages.first().messageId(), newest);
        QCOMPARE(state().chatMessages.last().messageId(), QStringLiteral("100000"));
        // Counted only now, so that the check below concerns the extra loadOlder() alone, however
        // many reads came before.
        const int reads = int(m_service.rpcCalls(QStringLiteral("getClientHistoryMessages")).size());
        sms()->loadOlder();
        CoreHarness::settle(200);
        QCOMPARE(int(m_service.rpcCalls(QStringLiteral("getClientHistoryMessages")).size()), reads);
    }

    // The connection's return reads the open dialogue again by its id; with no dialogue open
    // nothing is read.
    void internetReturnReloadsTheOpenDialogue_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("reloads");
        QTest::newRow("dialogue open") << "+380441230099" << true;
        QTest::newRow("no dialogue") << "+380500000000" << false;
    }

    void internetReturnReloadsTheOpenDialogue()
    {
        QFETCH(QString, phone);
        QFETCH(bool, reloads);
        open(phone);
        QVERIFY(CoreHarness::settleUntil([this] { return state().isLoaded(); }));
        QCOMPARE(state().hasDialog(), reloads);
        const QString dialogId = state().dialogId;
        int reads = 0;
        // Connected after the first load has finished, so the load made by open() is not counted.
        const QMetaObject::Connection counting
            = connect(sms(), &BlocBase::stateChanged, this, [this, &reads] {
                  // A read starts by asking whether the project can send SMS at all.
                  if (state().status == SMSMessengerDialogChatState::Status::enabled)
                      ++reads;
              });
        sms()->onInternetOnline();
        if (reloads) {
            // isLoaded() is still true from the first load when the reload is requested. Without
            // the condition on reads the wait could end before the new read had begun.
            QVERIFY(CoreHarness::settleUntil([&] { return reads == 1 && state().isLoaded(); }));
            QCOMPARE(state().dialogId, dialogId);
            QCOMPARE(state().chatMessages.size(), 25);
        } else {
            CoreHarness::settle(300);
            QCOMPARE(reads, 0);
        }
        disconnect(counting);
    }

    void noSmsIntegration()
    {
        // Telegram is the only active integration in this answer, so the project has nothing that
        // can send SMS.
        QVERIFY(m_service.setFault(QStringLiteral("getActiveIntegrations"),
            Json { { "result",
                Json::array({ { { "integrationName", "telegram" }, { "botName", "b" },
                    { "isEnabled", true } } }) } }));
        open(QStringLiteral("+380441230099"));
        // The status called enabled says that the question has been answered, while isEnabled
        // holds the answer, here no. Loading goes no further than this, so waiting for isLoaded()
        // would not fit.
        QVERIFY(CoreHarness::settleUntil(
            [this] { return state().status == SMSMessengerDialogChatState::Status::enabled; }));
        QVERIFY(!state().isEnabled);
        CoreHarness::settle(200);
        QCOMPARE(m_service.rpcCalls(QStringLiteral("getNumbersForSms")).size(), 0);
    }

    // The progress of a send ends with the chat read again, whether the service took it or not.
    void sendEndsProgress_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("accepted") << true;
        QTest::newRow("refused") << false;
    }

    void sendEndsProgress()
    {
        QFETCH(bool, accepted);
        open(QStringLiteral("+380441230099"));
        QVERIFY(CoreHarness::settleUntil([this] { return state().isLoaded(); }));
        // Set only after the chat has loaded, so the refusal concerns the send and nothing before
        // it.
        if (!accepted)
            QVERIFY(m_service.setFault(QStringLiteral("sendMessage"), Json { { "result", false } }));
        QSignalSpy alerts(sms(), &SMSMessengerDialogChatBloc::snackBar);
        sms()->send(QStringLiteral("Your order is ready"));
        // Checked with no wait: send() must enter the loading state before it returns. That also
        // gives the next wait its meaning, since the chat was loaded before the send.
        QCOMPARE(state().status, SMSMessengerDialogChatState::Status::loading);
        QVERIFY(CoreHarness::settleUntil([this] { return state().isLoaded(); }));
        QCOMPARE(state().dialogId, QStringLiteral("d-1004"));
        // A refusal is told to the page once, and the message still went out in a single call,
        // with no second try.
        QCOMPARE(alerts.size(), accepted ? 0 : 1);
        const Json sent = m_service.rpcCalls(QStringLiteral("sendMessage"));
        QCOMPARE(int(sent.size()), 1);
        QCOMPARE(QString::fromStdString(sent[0]["body"]["params"]["dialogSessionId"].get<std::string>()),
            sms()->dialogSessionId());
    }

    // No usable number: nothing is sent, the chat stays as it is and the page is told why.
    void noUsableNumber()
    {
        // The number is neither own nor free, so it is listed but not usable.
        QVERIFY(m_service.setFault(QStringLiteral("getNumbersForSms"),
            Json { { "result",
                Json::array({ { { "n_alias", "+380441119999" }, { "integration", "telnyx" },
                    { "is_own_number", false }, { "is_free_number", false } } }) } }));
        // Telnyx keeps SMS available without adding a number of its own. An active turbosms would
        // add its bot name as an own number, and the usable list would not be empty.
        QVERIFY(m_service.setFault(QStringLiteral("getActiveIntegrations"),
            Json { { "result",
                Json::array(
                    { { { "integrationName", "telnyx" }, { "botName", "T" }, { "isEnabled", true } } }) } }));
        open(QStringLiteral("+380500000000"));
        QVERIFY(CoreHarness::settleUntil([this] { return state().isLoaded(); }));
        QVERIFY(state().usableNumbers.isEmpty());
        QSignalSpy alerts(sms(), &SMSMessengerDialogChatBloc::snackBar);
        sms()->send(QStringLiteral("Hello"), QStringLiteral("+380441119999"));
        // The alert is expected as soon as send() returns, before any request could have been
        // answered.
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(alerts.first().first().toString(),
            QStringLiteral("No available numbers for sending SMS. Contact your administrator"));
        QVERIFY(state().isLoaded());
        CoreHarness::settle(100);
        QCOMPARE(m_service.rpcCalls(QStringLiteral("initiateNewSmsDialogByManager")).size(), 0);
    }

    void startsDialogueFromNumber()
    {
        open(QStringLiteral("+380500000000"));
        QVERIFY(CoreHarness::settleUntil([this] { return state().isLoaded(); }));
        QVERIFY(!state().hasDialog());
        sms()->send(QStringLiteral("Hello"), QStringLiteral("+380441110000"));
        // The request is awaited first because isLoaded() is already true before the send; only
        // after that does the final wait show that the progress ended.
        QVERIFY(CoreHarness::settleUntil([this] {
            return m_service.rpcCalls(QStringLiteral("initiateNewSmsDialogByManager")).size() == 1;
        }));
        const Json sent = m_service.rpcCalls(QStringLiteral("initiateNewSmsDialogByManager"));
        // The caller passes just the number; the bloc works out the transport, telnyx for
        // +380441110000.
        QCOMPARE(sent[0]["body"]["params"]["transport"].get<std::string>(), std::string("telnyx"));
        QVERIFY(CoreHarness::settleUntil([this] { return state().isLoaded(); }));
    }
};

QTEST_MAIN(TstSmsMessengerDialogChatBloc)
#include "tst_sms_messenger_dialog_chat_bloc.moc"
