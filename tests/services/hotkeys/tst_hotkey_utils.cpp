// The labels and X11 keysyms of the USB HID usage codes the hotkey settings store.

#include "services/hotkeys/hotkey_utils.h"

#include <QTest>

using namespace qv;

// A code holds the HID usage page in its upper bits and the usage in the lower 16: 0x70004 is
// usage 0x04 of page 7, the keyboard page. Each table drives the test slot named like it without
// "_data".
class TstHotkeyUtils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void labels_data()
    {
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("label");
        QTest::newRow("A") << qint64(0x70004) << "A";
        // Letters run without a gap from 0x04, so Z is 0x04 + 25 = 0x1D.
        QTest::newRow("Z") << qint64(0x7001D) << "Z";
        QTest::newRow("1") << qint64(0x7001E) << "1";
        QTest::newRow("9") << qint64(0x70026) << "9";
        // Zero follows nine in the HID order, unlike in ASCII, so a digit cannot be worked out by
        // adding the usage to the character "0".
        QTest::newRow("0") << qint64(0x70027) << "0";
        QTest::newRow("F1") << qint64(0x7003A) << "F1";
        QTest::newRow("F12") << qint64(0x70045) << "F12";
        QTest::newRow("Space") << qint64(0x7002C) << "Space";
        QTest::newRow("Enter") << qint64(0x70028) << "Enter";
        QTest::newRow("Tab") << qint64(0x7002B) << "Tab";
        QTest::newRow("Esc") << qint64(0x70029) << "Esc";
        QTest::newRow("Backspace") << qint64(0x7002A) << "Backspace";
        QTest::newRow("Delete") << qint64(0x7004C) << "Delete";
        QTest::newRow("up") << qint64(0x70052) << "↑";
        QTest::newRow("down") << qint64(0x70051) << "↓";
        QTest::newRow("left") << qint64(0x70050) << "←";
        QTest::newRow("right") << qint64(0x7004F) << "→";
        QTest::newRow("Home") << qint64(0x7004A) << "Home";
        QTest::newRow("End") << qint64(0x7004D) << "End";
        QTest::newRow("PageUp") << qint64(0x7004B) << "PageUp";
        QTest::newRow("PageDown") << qint64(0x7004E) << "PageDown";
        QTest::newRow("Insert, the keyboard layer's name") << qint64(0x70049) << "Insert";
        QTest::newRow("PrintScreen") << qint64(0x70046) << "PrintScreen";
        // The usage of A on page 8: the page has to be looked at too, not just the lower bits.
        QTest::newRow("another page") << qint64(0x80004) << "?";
        QTest::newRow("reserved usage") << qint64(0x70032) << "?";
        QTest::newRow("zero") << qint64(0) << "?";
        QTest::newRow("negative") << qint64(-5) << "?";
    }

    void labels()
    {
        QFETCH(qint64, code);
        QFETCH(QString, label);
        QCOMPARE(HotkeyUtils::keyCodeToDisplayString(code), label);
        // The question mark is the label of codes without a name, so both functions must agree on
        // which codes those are.
        QCOMPARE(HotkeyUtils::isKnown(code), label != u"?");
    }

    void keysyms_data()
    {
        QTest::addColumn<qint64>("code");
        QTest::addColumn<quint32>("keysym");
        // The keysym is that of the small letter, 0x61, though the label of the same code is a
        // capital A.
        QTest::newRow("a") << qint64(0x70004) << quint32(0x61);
        QTest::newRow("d") << qint64(0x70007) << quint32(0x64);
        QTest::newRow("0") << qint64(0x70027) << quint32(0x30);
        // The function keys follow each other from F1 at 0xFFBE, and 0xFFBE + 11 = 0xFFC9.
        QTest::newRow("F12") << qint64(0x70045) << quint32(0xFFC9);
        QTest::newRow("Home") << qint64(0x7004A) << quint32(0xFF50);
        QTest::newRow("Delete") << qint64(0x7004C) << quint32(0xFFFF);
    }

    void keysyms()
    {
        QFETCH(qint64, code);
        QFETCH(quint32, keysym);
        QCOMPARE(HotkeyUtils::x11Keysym(code), std::optional<quint32>(keysym));
        // A code of another page has no keysym and gives an empty result, not zero.
        QCOMPARE(HotkeyUtils::x11Keysym(0x90000), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TstHotkeyUtils)
#include "tst_hotkey_utils.moc"
