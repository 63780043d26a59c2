// The dial pad in the application's window on a real X server, signed in against the local
// service with the scriptable user agent on the line: the main page's pad and the call page's
// dial-pad sheet are one pad (the number typed in one is in the other; keyboard, keys, tones
// and the filter alike); a key held down does what its tap does (zero gives "+"); keys typed
// during a call reach it as the field shows them. The sheet is drawn and checked at the
// default window, the narrowest and the widest the application allows.
#include "app/app_routes.h"
#include "bloc/dialer/dialer_bloc.h"
#include "bloc/voip/voip_bloc.h"
#include "services/audioplayer/key_tone_player.h"
#include "support/main_page_window.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kCallKey = 0xFF4BAE50;

} // namespace

class TstXvfbDialerSheet : public QObject
{
    Q_OBJECT

private:
    MainPageWindow m_app { QStringLiteral("dialer-sheet") };
    QPointer<FakeSipCall> m_call;

    QStringList routes() const { return m_app.navigator()->names(); }
    QString number() const { return m_app.dialer()->state().phoneNumber; }

    QString fieldText() const
    {
        QQuickItem *field = m_app.item(QStringLiteral("dialerNumberField"));
        return field ? field->property("text").toString() : QString();
    }

    void press(const char *name)
    {
        QVERIFY2(m_app.click(QString::fromLatin1(name)), name);
        QTest::qWait(60);
    }

    /// Holds the named item down past the long-press time, then lets it go.
    void hold(const QString &name)
    {
        QVERIFY(m_app.settle());
        QVERIFY2(m_app.item(name), qPrintable(name));
        const QPoint at = m_app.point(name);
        QTest::mousePress(m_app.window(), Qt::LeftButton, {}, at);
        QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 300);
        QTest::mouseRelease(m_app.window(), Qt::LeftButton, {}, at);
        QTest::qWait(100);
    }

    void type(const QByteArray &keys)
    {
        for (const char key : keys) {
            QTest::keyClick(m_app.window(), key);
            QTest::qWait(20);
        }
    }

    /// Every call of the line ended by the far end.
    void endEveryCall()
    {
        for (const auto &placed : m_app.agent()->placedCalls) {
            const QPointer<FakeSipCall> &call = placed.call;
            if (call && call->sessionState() != SipSessionState::ended
                && call->sessionState() != SipSessionState::failed)
                call->emitReport(SipCallEvent::ended, 200, SipOriginator::remote);
        }
        QTRY_VERIFY_WITH_TIMEOUT(m_app.voip()->state().calls.isEmpty(), 5000);
    }

    /// Back to the main page's dial pad with the field emptied and no call listed.
    void freshPad()
    {
        endEveryCall();
        QVERIFY(m_app.backToMainPage());
        QVERIFY(m_app.click(QStringLiteral("navItem2")));
        QVERIFY(m_app.dialer());
        m_app.dialer()->clear();
        QTRY_COMPARE(fieldText(), QString());
        // the keyboard types into the field
        QVERIFY(m_app.click(QStringLiteral("dialerNumberField")));
        QTRY_VERIFY(m_app.item(QStringLiteral("dialerNumberField"))->hasActiveFocus());
    }

    /// A call the agent placed to `number`, answered and talking; the call page is open for
    /// it. (Placed, not received: after a call the agent's wrap-up time declines calls.)
    FakeSipCall *talking(const QString &number)
    {
        const size_t placed = m_app.agent()->placedCalls.size();
        m_app.voip()->callNumber(number);
        if (!QTest::qWaitFor([&] { return m_app.agent()->placedCalls.size() > placed; }, 5000))
            return nullptr;
        FakeSipCall *call = m_app.agent()->placedCalls.back().call;
        call->emitReport(SipCallEvent::progress, 180);
        call->emitReport(SipCallEvent::accepted);
        call->emitReport(SipCallEvent::confirmed);
        const bool talks = QTest::qWaitFor(
            [this] {
                const auto &active = m_app.voip()->state().activeCall;
                return active && active->extendedStatus() == ExtendedCallStatuses::progress
                    && routes().contains(QStringLiteral("CallView"));
            },
            5000);
        if (!talks)
            qWarning("talking: the call does not talk on the call page");
        return call;
    }

    /// The keys whose tones the pad asked for since `spy` was made.
    static QStringList tonesOf(const QSignalSpy &spy)
    {
        QStringList keys;
        for (const auto &arguments : spy)
            keys << arguments.first().toString();
        return keys;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_app.open(), qPrintable(m_app.errorText()));
        m_app.lineUp();
        // online between the calls, without the wrap-up's do-not-disturb notice
        m_app.turnOffWrapUpTime();
    }

    void cleanupTestCase() { m_app.close(); }

    void init() { freshPad(); }

    // The call page's dial pad is the main page's: the number typed on the main page is in
    // the sheet; the keyboard types into the sheet's field at once, through the same filter,
    // and each typed key sounds and goes into the call as a tone; the number stays when the
    // sheet closes and opens again, and is on the main page's pad afterwards.
    void theSheetIsTheMainPagesPad()
    {
        type("+49 (30)");
        QTRY_COMPARE(fieldText(), QStringLiteral("+4930"));
        m_call = talking(QStringLiteral("380501112233"));
        QVERIFY(m_call);
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core, "CallView" }));
        QSignalSpy tones(m_app.dialer()->keyTones(), &KeyTonePlayer::toneRequested);

        press("dialpadControl");
        QTRY_VERIFY(m_app.item(QStringLiteral("dialerSheet")));
        QCOMPARE(routes(), (QStringList { AppRoutes::core, "CallView", "DialerSheet" }));
        QTRY_COMPARE(fieldText(), QStringLiteral("+4930"));
        QTRY_VERIFY(m_app.item(QStringLiteral("dialerNumberField"))->hasActiveFocus());
        type("12#3");
        QTRY_COMPARE(fieldText(), QStringLiteral("+4930123"));
        QTRY_COMPARE(m_call->dtmfSent, (QStringList { "1", "2", "3" }));
        QCOMPARE(tonesOf(tones), (QStringList { "1", "2", "3" }));
        press("dialerKey#");
        QTRY_COMPARE(fieldText(), QStringLiteral("+4930123#"));
        QTRY_COMPARE(m_call->dtmfSent.last(), QStringLiteral("#"));
        m_app.grab(QStringLiteral("sheet-typed"));

        press("dialerSheetClose");
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core, "CallView" }));
        press("dialpadControl");
        QTRY_VERIFY(m_app.item(QStringLiteral("dialerSheet")));
        QTRY_COMPARE(fieldText(), QStringLiteral("+4930123#"));
        // Escape closes the sheet as its close button does
        QTRY_VERIFY(m_app.item(QStringLiteral("dialerNumberField"))->hasActiveFocus());
        QTest::keyClick(m_app.window(), Qt::Key_Escape);
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core, "CallView" }));

        QVERIFY(m_app.backToMainPage());
        QTRY_COMPARE(fieldText(), QStringLiteral("+4930123#"));
        QCOMPARE(number(), QStringLiteral("+4930123#"));
    }

    // The dial-pad button of the transfer and new-call sheets opens the dial pad over them;
    // closing it comes back to the sheet under it.
    void overTheTransferAndNewCallSheets_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("transfer") << "action_Transfer call"
                                  << "TransferCallSheet";
        QTest::newRow("new call") << "newCallControl"
                                  << "NewCallSheet";
    }

    void overTheTransferAndNewCallSheets()
    {
        QFETCH(QString, opener);
        QFETCH(QString, sheet);
        m_call = talking(QStringLiteral("380501112266"));
        QVERIFY(m_call);
        QVERIFY(m_app.click(opener));
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core, "CallView", sheet }));
        QVERIFY(m_app.settle());
        QVERIFY(m_app.click(QStringLiteral("sheetDialpad")));
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core, "CallView", sheet, "DialerSheet" }));
        QTRY_VERIFY(m_app.item(QStringLiteral("dialerSheet")));
        m_app.grab(QStringLiteral("over-%1").arg(sheet));
        press("dialerSheetClose");
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core, "CallView", sheet }));
    }

    // On the main page's pad during a call, the call hears what the field shows: a "#" the
    // filter drops from a typed number is not sent; the pad's own "#" key is.
    void mainPadTonesFollowTheField()
    {
        m_call = talking(QStringLiteral("380501112244"));
        QVERIFY(m_app.backToMainPage());
        QVERIFY(m_app.click(QStringLiteral("dialerNumberField")));
        QTRY_VERIFY(m_app.item(QStringLiteral("dialerNumberField"))->hasActiveFocus());
        type("12#");
        QTRY_COMPARE(fieldText(), QStringLiteral("12"));
        QTest::qWait(200);
        QCOMPARE(m_call->dtmfSent, (QStringList { "1", "2" }));
        press("dialerKey#");
        QTRY_COMPARE(fieldText(), QStringLiteral("12#"));
        QTRY_COMPARE(m_call->dtmfSent, (QStringList { "1", "2", "#" }));
    }

    void sheetAtEachWindowSize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("default") << QSize(400, 710);
        QTest::newRow("narrowest") << QSize(320, 568);
        QTest::newRow("widest") << QSize(600, 800);
    }

    // The sheet over the call page: a white card with the header, the field and the keys;
    // the green call key stands whole inside the window (or is reached by scrolling the pad).
    void sheetAtEachWindowSize()
    {
        QFETCH(QSize, size);
        m_app.resize(size.width(), size.height());
        m_call = talking(QStringLiteral("380501112255"));
        press("dialpadControl");
        QTRY_VERIFY(m_app.item(QStringLiteral("dialerSheet")));
        type("0501");
        QTRY_COMPARE(fieldText(), QStringLiteral("0501"));
        QQuickItem *callKey = m_app.item(QStringLiteral("dialerKeyCall"));
        QVERIFY(callKey);
        QQuickItem *sheet = m_app.item(QStringLiteral("dialerSheet"));
        QVERIFY(sheet->height() <= size.height());
        QQuickItem *flick = callKey;
        while (flick && !flick->inherits("QQuickFlickable"))
            flick = flick->parentItem();
        QVERIFY(flick);
        // scrolled to its end when the window is too low for the whole pad
        flick->setProperty(
            "contentY", std::max(0.0, flick->property("contentHeight").toDouble() - flick->height()));
        QTest::qWait(100);
        const QRectF keyRect = callKey->mapRectToScene(QRectF(0, 0, callKey->width(), callKey->height()));
        QVERIFY2(keyRect.bottom() <= size.height() && keyRect.top() >= 0,
            qPrintable(QStringLiteral("%1 %2").arg(keyRect.top()).arg(keyRect.bottom())));
        const QImage image = m_app.grab(QStringLiteral("sheet-%1x%2").arg(size.width()).arg(size.height()));
        QVERIFY(MainPageWindow::near(m_app.pixel(image, keyRect.center().toPoint()), kCallKey, 30));
        QVERIFY(MainPageWindow::near(
            m_app.pixel(image, m_app.point(QStringLiteral("dialerSheetHeader"), QPointF(2, 2))), kWhite));
        // the field sits inside the window, the keys' grid in the middle of the card
        QQuickItem *field = m_app.item(QStringLiteral("dialerNumberField"));
        const QRectF fieldRect = field->mapRectToScene(QRectF(0, 0, field->width(), field->height()));
        QVERIFY(fieldRect.left() >= 0 && fieldRect.right() <= size.width());
        QQuickItem *pad = m_app.item(QStringLiteral("dialerPad"));
        const QRectF padRect = pad->mapRectToScene(QRectF(0, 0, pad->width(), pad->height()));
        QVERIFY(std::abs(padRect.center().x() - size.width() / 2.0) <= 2);
        press("dialerSheetClose");
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core, "CallView" }));
        m_app.resize(420, 760);
    }

    void longPress_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("dialled"); // "" when no call is placed
        QTest::newRow("digit") << "12"
                               << "dialerKey5"
                               << "125"
                               << "";
        QTest::newRow("star") << "12"
                              << "dialerKey*"
                              << "12*"
                              << "";
        QTest::newRow("zero gives plus") << ""
                                         << "dialerKey0"
                                         << "+"
                                         << "";
        QTest::newRow("delete removes one character") << "123"
                                                      << "dialerKeyDelete"
                                                      << "12"
                                                      << "";
        QTest::newRow("call calls the typed number") << "305"
                                                     << "dialerKeyCall"
                                                     << ""
                                                     << "305";
        QTest::newRow("call on an empty field calls nothing") << ""
                                                              << "dialerKeyCall"
                                                              << ""
                                                              << "";
    }

    // A key held down does what its tap does (zero excepted): holding the call key never
    // calls another number than the one typed, holding delete removes one character.
    void longPress()
    {
        QFETCH(QString, before);
        QFETCH(QString, key);
        QFETCH(QString, after);
        QFETCH(QString, dialled);
        // a number called before, which a held call key must not call again
        m_app.dialer()->setPhoneNumber(QStringLiteral("4711"));
        m_app.dialer()->call();
        QTRY_COMPARE(m_app.voip()->state().calls.size(), 1);
        freshPad();
        const size_t placed = m_app.agent()->placedCalls.size();

        m_app.dialer()->setPhoneNumber(before);
        QTRY_COMPARE(fieldText(), before);
        hold(key);
        QTRY_COMPARE(fieldText(), after);
        QCOMPARE(number(), after);
        if (dialled.isEmpty()) {
            QTest::qWait(200);
            QCOMPARE(m_app.agent()->placedCalls.size(), placed);
        } else {
            QTRY_COMPARE(m_app.agent()->placedCalls.size(), placed + 1);
            QCOMPARE(m_app.agent()->placedCalls.back().target, dialled);
        }
    }
};

QTEST_MAIN(TstXvfbDialerSheet)
#include "tst_xvfb_dialer_sheet.moc"
