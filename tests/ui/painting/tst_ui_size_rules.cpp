/*
 * Pins the sizes, text styles and colours that the interface derives from the width or height of
 * its view. Two tables map a rule's name to a callable, so that data rows can pick a rule by text
 * and compare its result, mostly on both sides of a width where the rule changes. The remaining
 * tests cover single helpers and colour choices. The last one sets the view size on the shared
 * Styles object and expects its properties to give the same numbers as the rules called directly.
 */
#include "ui/painting/size_rules.h"
#include "ui/painting/styles_qml.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace qv;

namespace {
using Rule = std::function<double(double)>;
namespace ctx = BuildContextExtension;

// The callables by name, built on the first call and kept for the whole run. The lambdas fix the
// form that takes a width: getFontSizeLarge, for one, can also be called with no argument, as
// qmlFaceFollowsTheView() does. The ellipsis lengths are turned into double so that all rules
// share one signature. A rule needs an entry here before a row in rule_data() can name it.
const QHash<QString, Rule> &rules()
{
    static const QHash<QString, Rule> table {
        { "smallFontSize", ctx::smallFontSize },
        { "mediumFontSize", ctx::mediumFontSize },
        { "largeFontSize", ctx::largeFontSize },
        { "extraLargeFontSize", ctx::extraLargeFontSize },
        { "iconSize", ctx::iconSize },
        { "fontSizeDialPad", ctx::fontSizeDialPad },
        { "dialPadTextFontSize", ctx::dialPadTextFontSize },
        { "buttonSizeDialPad", ctx::buttonSizeDialPad },
        { "dialerWidth", ctx::dialerWidth },
        { "getSizeTabMenu", ctx::getSizeTabMenu },
        { "modalHeight", ctx::modalHeight },
        { "getFontSizeSmall", [](double w) { return styles::getFontSizeSmall(w); } },
        { "getFontSizeMedium", [](double w) { return styles::getFontSizeMedium(w); } },
        { "getFontSizeLarge", [](double w) { return styles::getFontSizeLarge(w); } },
        { "getFontSizeExtraLarge", [](double w) { return styles::getFontSizeExtraLarge(w); } },
        { "getSizeIconSize", [](double w) { return styles::getSizeIconSize(w); } },
        { "getSizeCallingBtn", [](double w) { return styles::getSizeCallingBtn(w); } },
        { "getSizeTileTitle", [](double w) { return styles::getSizeTileTitle(w); } },
        { "getDividerHeight", [](double w) { return styles::getDividerHeight(w); } },
        { "getCrmBtnPadding", [](double w) { return styles::getCrmBtnPadding(w); } },
        { "getDialerPadding", [](double w) { return styles::getDialerPadding(w); } },
        { "getDialerHorizontalPadding", [](double w) { return styles::getDialerHorizontalPadding(w); } },
        { "getDialPadRowWidth", [](double w) { return styles::getDialPadRowWidth(w); } },
        { "getEllipsisLinkLength", [](double w) { return double(styles::getEllipsisLinkLength(w)); } },
        { "getEllipsisFullName", [](double w) { return double(styles::getEllipsisFullName(w)); } },
        { "getEllipsisCallStatusLength",
            [](double w) { return double(styles::getEllipsisCallStatusLength(w)); } },
        { "getEllipsisContactLength", [](double w) { return double(styles::getEllipsisContactLength(w)); } },
        { "getEllipsisLengthFile", [](double w) { return double(styles::getEllipsisLengthFile(w)); } },
    };
    return table;
}

using StyleRule = std::function<TextStyle(double)>;

// The same kind of table for rules that return a whole text style; textStyle() looks its rows up
// here.
const QHash<QString, StyleRule> &styleRules()
{
    static const QHash<QString, StyleRule> table {
        { "getTextStyleForTabsIndicator", ctx::getTextStyleForTabsIndicator },
        { "textStyleForSettingsTitle", ctx::textStyleForSettingsTitle },
        { "textStyleForSettingsSubTitle", ctx::textStyleForSettingsSubTitle },
        { "getTextStyleForSettingsBtn", [](double w) { return styles::getTextStyleForSettingsBtn(w); } },
    };
    return table;
}
} // namespace

class TestSizeRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void multipliers_data()
    {
        QTest::addColumn<int>("pixels");
        QTest::addColumn<double>("value");
        // Each value is pixels / 375 cut, not rounded, to two decimals: 14 / 375 = 0.0373 gives
        // 0.03 and 56 / 375 = 0.1493 gives 0.14, while 30 / 375 is exactly 0.08.
        const QList<QPair<int, double>> rows { { 8, 0.02 }, { 12, 0.03 }, { 14, 0.03 }, { 16, 0.04 },
            { 18, 0.04 }, { 20, 0.05 }, { 22, 0.05 }, { 24, 0.06 }, { 30, 0.08 }, { 32, 0.08 }, { 40, 0.1 },
            { 56, 0.14 }, { 315, 0.84 } };
        for (const auto &[pixels, value] : rows)
            QTest::addRow("%dpx", pixels) << pixels << value;
    }

    void multipliers()
    {
        QFETCH(int, pixels);
        QFETCH(double, value);
        QCOMPARE(styles::pixelMultiplier(pixels), value);
    }

    void rule_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("expected");
        // The typed parameters turn whole literals such as 400 into double; a test column accepts
        // only values of its declared type.
        auto row = [](const char *name, double w, double expected) {
            QTest::addRow("%s at %g", name, w) << QString::fromLatin1(name) << w << expected;
        };
        row("smallFontSize", 400, 12);
        row("smallFontSize", 399, 11.97);
        // The medium size is 12 at widths 300 and 400, grows as 0.03 of the width from 401 (12.03)
        // to 469 (14.07), and is back to a flat 14 at 470, so it shrinks slightly at that step.
        row("mediumFontSize", 400, 12);
        row("mediumFontSize", 401, 12.03);
        row("mediumFontSize", 450, 13.5);
        row("mediumFontSize", 469, 14.07);
        row("mediumFontSize", 470, 14);
        row("mediumFontSize", 300, 12);
        row("largeFontSize", 400, 16);
        row("largeFontSize", 399, 15.96);
        // Another step down: 399 * 0.05 = 19.95 is larger than the 18 given at 400.
        row("extraLargeFontSize", 400, 18);
        row("extraLargeFontSize", 399, 19.95);
        row("iconSize", 400, 22);
        row("iconSize", 399, 19.95);
        row("fontSizeDialPad", 400, 32);
        row("fontSizeDialPad", 350, 28);
        row("dialPadTextFontSize", 400, 12);
        row("dialPadTextFontSize", 350, 9.1);
        // The button is 66 at 323, then 0.23 of the width (324 * 0.23 = 74.52, 439 * 0.23 =
        // 100.97), then 88 at 440.
        row("buttonSizeDialPad", 323, 66);
        row("buttonSizeDialPad", 324, 74.52);
        row("buttonSizeDialPad", 439, 100.97);
        row("buttonSizeDialPad", 440, 88);
        // The whole width up to 389, and 0.8 of it at 390: 390 * 0.8 = 312.
        row("dialerWidth", 389, 389);
        row("dialerWidth", 390, 312);
        row("getSizeTabMenu", 340, 27.2);
        row("getSizeTabMenu", 341, 30);
        // Here the number passed is the view's height, not its width; qmlFaceFollowsTheView() gets
        // the same 376 from a height of 710.
        row("modalHeight", 710, 376);
        row("getFontSizeSmall", 400, 12);
        row("getFontSizeSmall", 399, 11.97);
        row("getFontSizeMedium", 400, 12);
        row("getFontSizeMedium", 450, 13.5);
        row("getFontSizeMedium", 470, 14);
        row("getFontSizeLarge", 399, 15.96);
        row("getFontSizeLarge", 400, 16);
        // Not the same rule as extraLargeFontSize above: at 399 this one gives 399 * 0.04 = 15.96,
        // the other 19.95.
        row("getFontSizeExtraLarge", 399, 15.96);
        row("getFontSizeExtraLarge", 449, 17.96);
        row("getFontSizeExtraLarge", 450, 18);
        row("getSizeIconSize", 399, 19.95);
        row("getSizeIconSize", 400, 22);
        // A tenth of the width but not below 40: 399 gives 39.9, which is raised to 40, and 500
        // gives 50.
        row("getSizeCallingBtn", 399, 40);
        row("getSizeCallingBtn", 400, 40);
        row("getSizeCallingBtn", 500, 50);
        row("getSizeTileTitle", 375, 52.5);
        row("getSizeTileTitle", 400, 56);
        row("getDividerHeight", 375, 8);
        row("getDividerHeight", 376, 16);
        row("getCrmBtnPadding", 400, 24);
        row("getDialerPadding", 400, 20);
        // The share of the width falls from 0.05 at 375 (18.75) to 0.02 at 376 (7.52).
        row("getDialerHorizontalPadding", 375, 18.75);
        row("getDialerHorizontalPadding", 376, 7.52);
        row("getDialPadRowWidth", 323, 244);
        row("getDialPadRowWidth", 324, 272.16);
        row("getDialPadRowWidth", 374, 314.16);
        row("getDialPadRowWidth", 375, 315);
        // Lengths are whole numbers with the fraction dropped: 399 * 0.08 = 31.92 gives 31.
        row("getEllipsisLinkLength", 400, 32);
        row("getEllipsisLinkLength", 399, 31);
        row("getEllipsisFullName", 400, 35);
        row("getEllipsisFullName", 399, 23);
        row("getEllipsisCallStatusLength", 400, 40);
        row("getEllipsisCallStatusLength", 399, 11);
        row("getEllipsisContactLength", 400, 40);
        row("getEllipsisContactLength", 399, 31);
        row("getEllipsisLengthFile", 549, 16);
        row("getEllipsisLengthFile", 550, 33);
    }

    void rule()
    {
        QFETCH(QString, name);
        QFETCH(double, w);
        QFETCH(double, expected);
        // A name missing from the table would yield an empty function, and calling that throws, so
        // the lookup is checked first.
        QVERIFY2(rules().contains(name), qPrintable(name));
        // QCOMPARE compares doubles with a small relative tolerance, so products such as 399 *
        // 0.04 need not equal 15.96 bit for bit.
        QCOMPARE(rules().value(name)(w), expected);
    }

    void textStyle_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("w");
        QTest::addColumn<QString>("family");
        QTest::addColumn<double>("size");
        QTest::addColumn<int>("weight");
        QTest::addColumn<double>("letterSpacing");
        QTest::addColumn<QColor>("colour"); // invalid: the style fixes none
        // fromRgba() keeps the alpha byte: 0xD9 is 217 of 255, about 85 % opaque.
        const QColor black85 = QColor::fromRgba(0xD9000000);
        const QColor white = QColor::fromRgba(0xFFFFFFFF);
        auto row = [](const char *name, double w, const QString &family, double size, int weight,
                       double spacing, const QColor &colour) {
            QTest::addRow("%s at %g", name, w)
                << QString::fromLatin1(name) << w << family << size << weight << spacing << colour;
        };
        // An empty family means that the style names none. The sizes follow the medium rule: 450 *
        // 0.03 = 13.5, then 14 at 470.
        row("getTextStyleForTabsIndicator", 400, {}, 12, 400, 0.25, {});
        row("getTextStyleForTabsIndicator", 450, {}, 13.5, 400, 0.25, {});
        row("getTextStyleForTabsIndicator", 470, {}, 14, 400, 0.25, {});
        row("textStyleForSettingsTitle", 399, "Open Sans", 15.96, 600, 0.1, black85);
        row("textStyleForSettingsTitle", 400, "Open Sans", 16, 600, 0.1, black85);
        row("textStyleForSettingsSubTitle", 400, "Open Sans", 12, 400, 0.1, black85);
        row("textStyleForSettingsSubTitle", 470, "Open Sans", 14, 400, 0.1, black85);
        // The context-free medium size: 14 / 375 cut to 0.03.
        row("getTextStyleForSettingsBtn", 450, "Open Sans", 13.5, 400, 0.1, white);
        row("getTextStyleForSettingsBtn", 470, "Open Sans", 14, 400, 0.1, white);
    }

    void textStyle()
    {
        QFETCH(QString, name);
        QFETCH(double, w);
        QFETCH(QString, family);
        QFETCH(double, size);
        QFETCH(int, weight);
        QFETCH(double, letterSpacing);
        QFETCH(QColor, colour);
        QVERIFY2(styleRules().contains(name), qPrintable(name));
        const TextStyle style = styleRules().value(name)(w);
        QCOMPARE(style.family, family);
        QCOMPARE(style.size, size);
        QCOMPARE(style.weight, weight);
        QCOMPARE(style.letterSpacing, letterSpacing);
        QCOMPARE(style.hasColor(), colour.isValid());
        if (colour.isValid())
            QCOMPARE(style.color.rgba(), colour.rgba());
        // The font a view applies carries the same values.
        const QFont font = style.font();
        if (!family.isEmpty())
            QCOMPARE(font.families(), QStringList { family });
        // QFont holds whole pixel sizes, so 13.5 becomes 14 and 15.96 becomes 16.
        QCOMPARE(font.pixelSize(), qRound(size));
        QCOMPARE(int(font.weight()), weight);
        // A font keeps its letter spacing in 64ths of a pixel.
        QVERIFY2(qAbs(font.letterSpacing() - letterSpacing) <= 1.0 / 64,
            qPrintable(QString::number(font.letterSpacing())));
        QCOMPARE(font.letterSpacingType(), QFont::AbsoluteSpacing);
    }

    void drawerWidth()
    {
        // 399 * 0.8 = 319.2; from the row's other side, at 400, the rule returns no width at all,
        // not zero.
        QCOMPARE(BuildContextExtension::drawerWidth(399).value(), 319.2);
        QVERIFY(!BuildContextExtension::drawerWidth(400).has_value());
    }

    void userIconNumber()
    {
        QCOMPARE(styles::getUserIconNumber(QStringLiteral("+380671234567")), QStringLiteral("7"));
        QCOMPARE(styles::getUserIconNumber(QString()), QString());
    }

    void screenBgColor_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("hasCall");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("progress") << "progress" << true << QRgb(0xFF59B75C);
        QTest::newRow("connecting") << "connecting" << true << QRgb(0xFF2F80ED);
        QTest::newRow("init") << "init" << true << QRgb(0xFF2F80ED);
        QTest::newRow("ended") << "ended" << true << QRgb(0xFF4FA352);
        QTest::newRow("declined") << "declined" << true << QRgb(0xFF4FA352);
        QTest::newRow("busy") << "busy" << true << QRgb(0xFF4FA352);
        QTest::newRow("confirmed") << "confirmed" << true << QRgb(0xFFFFFFFF);
        QTest::newRow("no call") << "" << false << QRgb(0xFFFFFFFF);
    }

    void screenBgColor()
    {
        QFETCH(QString, status);
        QFETCH(bool, hasCall);
        QFETCH(QRgb, colour);
        // An absent call is passed as nullopt, whatever the status text. The Styles object takes
        // plain text instead, so there an empty status must give the same white as no call.
        const auto arg = hasCall ? std::optional<QString>(status) : std::nullopt;
        QCOMPARE(styles::getScreenBgColor(arg).rgba(), colour);
        QCOMPARE(Styles::instance().getScreenBgColor(status).rgba(), colour);
    }

    void ostrelColor_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("Visits") << "Visits" << QRgb(0xFFCBEFFF);
        QTest::newRow("Term") << "Term" << QRgb(0xFFECDDFF);
        QTest::newRow("Referrer") << "Referrer" << QRgb(0xFFFFE5A0);
        QTest::newRow("Campaign") << "Campaign" << QRgb(0xFFCBDAFF);
        QTest::newRow("Source") << "Source" << QRgb(0xFFFFCBF0);
        QTest::newRow("Medium") << "Medium" << QRgb(0xFFBCED95);
        // Labels match by exact case. An unmatched or empty label gets the same colour as
        // "Medium".
        QTest::newRow("letter case differs") << "visits" << QRgb(0xFFBCED95);
        QTest::newRow("empty") << "" << QRgb(0xFFBCED95);
    }

    void ostrelColor()
    {
        QFETCH(QString, label);
        QFETCH(QRgb, colour);
        QCOMPARE(styles::getOstrelColor(label).rgba(), colour);
    }

    // Styles is one object shared by the whole process, so the size set here outlives the test: a
    // slot run after it would find width 470 and height 710.
    void qmlFaceFollowsTheView()
    {
        Styles &face = Styles::instance();
        QSignalSpy changed(&face, &Styles::sizeChanged);
        face.setViewWidth(399);
        face.setViewHeight(710);
        QCOMPARE(face.largeFontSize(), 15.96);
        QCOMPARE(face.fontSizeExtraLarge(), 15.96);
        QCOMPARE(face.extraLargeFontSize(), 19.95);
        QCOMPARE(face.drawerWidth().toDouble(), 319.2);
        QCOMPARE(face.modalHeight(), 376.0);
        face.setViewWidth(400);
        // The missing width reaches QML as an invalid QVariant.
        QVERIFY(!face.drawerWidth().isValid());
        QCOMPARE(face.ellipsisFullName(), 35);
        QCOMPARE(face.sizeCallingBtn(), 40.0);
        QCOMPARE(face.dividerHeight(), 16.0);
        QCOMPARE(face.sizeTileTitle(), 56.0);
        // Called without an argument, the free function uses the width last set on the Styles
        // object, here 400.
        QCOMPARE(styles::getFontSizeLarge(), 16.0);
        QCOMPARE(face.textStyleForSettingsTitle().size, 16.0);
        face.setViewWidth(470);
        QCOMPARE(face.textStyleForSettingsBtn().size, 14.0);
        QCOMPARE(face.textStyleForSettingsSubTitle().size, 14.0);
        QCOMPARE(face.textStyleForTabsIndicator().size, 14.0);
        // Only a lower bound is checked, so the test does not fix how many signals each of the
        // four setter calls sends.
        QVERIFY(changed.count() >= 2);
    }
};

// No GUI application is needed, as fonts are only built and read back here, never drawn.
QTEST_GUILESS_MAIN(TestSizeRules)
#include "tst_ui_size_rules.moc"
