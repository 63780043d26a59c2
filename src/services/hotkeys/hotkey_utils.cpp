/*
 * Answers every question about a key code from one constant table: whether it is known, which X11
 * keysym it has and how to label it. The public methods all go through rowOf, which splits the
 * code into page and usage and searches the table, so a code without a row is unknown to all of
 * them. Labels are computed for letters, digits and F1 to F12, chosen by a switch for some named
 * keys, and taken from the table for the rest.
 */
#include "services/hotkeys/hotkey_utils.h"

#include <array>

namespace qv {

namespace {

// One key of the table. The usage is stored without its page, so code 0x70004 is found under 0x04.
struct KeyRow
{
    quint16 usage; ///< the usage id within the keyboard page 0x07
    // The keysym without Shift, so letters have their lower-case value: 0x61 for A.
    quint32 keysym;
    const char *name; ///< the keyboard layer's name of the key
};

// USB HID Usage Tables, keyboard/keypad page (0x07), against the X11 keysyms of the same
// physical keys (keysymdef.h). Letters, digits and F-keys are spelled out too, so one
// table answers every lookup.
constexpr KeyRow keyTable[] = {
    { 0x04, 0x0061, "A" },
    { 0x05, 0x0062, "B" },
    { 0x06, 0x0063, "C" },
    { 0x07, 0x0064, "D" },
    { 0x08, 0x0065, "E" },
    { 0x09, 0x0066, "F" },
    { 0x0A, 0x0067, "G" },
    { 0x0B, 0x0068, "H" },
    { 0x0C, 0x0069, "I" },
    { 0x0D, 0x006A, "J" },
    { 0x0E, 0x006B, "K" },
    { 0x0F, 0x006C, "L" },
    { 0x10, 0x006D, "M" },
    { 0x11, 0x006E, "N" },
    { 0x12, 0x006F, "O" },
    { 0x13, 0x0070, "P" },
    { 0x14, 0x0071, "Q" },
    { 0x15, 0x0072, "R" },
    { 0x16, 0x0073, "S" },
    { 0x17, 0x0074, "T" },
    { 0x18, 0x0075, "U" },
    { 0x19, 0x0076, "V" },
    { 0x1A, 0x0077, "W" },
    { 0x1B, 0x0078, "X" },
    { 0x1C, 0x0079, "Y" },
    { 0x1D, 0x007A, "Z" },
    { 0x1E, 0x0031, "1" },
    { 0x1F, 0x0032, "2" },
    { 0x20, 0x0033, "3" },
    { 0x21, 0x0034, "4" },
    { 0x22, 0x0035, "5" },
    { 0x23, 0x0036, "6" },
    { 0x24, 0x0037, "7" },
    { 0x25, 0x0038, "8" },
    { 0x26, 0x0039, "9" },
    { 0x27, 0x0030, "0" },
    { 0x28, 0xFF0D, "Enter" },
    { 0x29, 0xFF1B, "Esc" },
    { 0x2A, 0xFF08, "Backspace" },
    { 0x2B, 0xFF09, "Tab" },
    { 0x2C, 0x0020, "Space" },
    { 0x2D, 0x002D, "Minus" },
    { 0x2E, 0x003D, "Equal" },
    { 0x2F, 0x005B, "BracketLeft" },
    { 0x30, 0x005D, "BracketRight" },
    { 0x31, 0x005C, "Backslash" },
    { 0x33, 0x003B, "Semicolon" },
    { 0x34, 0x0027, "Quote" },
    { 0x35, 0x0060, "Backquote" },
    { 0x36, 0x002C, "Comma" },
    { 0x37, 0x002E, "Period" },
    { 0x38, 0x002F, "Slash" },
    { 0x39, 0xFFE5, "CapsLock" },
    { 0x3A, 0xFFBE, "F1" },
    { 0x3B, 0xFFBF, "F2" },
    { 0x3C, 0xFFC0, "F3" },
    { 0x3D, 0xFFC1, "F4" },
    { 0x3E, 0xFFC2, "F5" },
    { 0x3F, 0xFFC3, "F6" },
    { 0x40, 0xFFC4, "F7" },
    { 0x41, 0xFFC5, "F8" },
    { 0x42, 0xFFC6, "F9" },
    { 0x43, 0xFFC7, "F10" },
    { 0x44, 0xFFC8, "F11" },
    { 0x45, 0xFFC9, "F12" },
    { 0x46, 0xFF61, "PrintScreen" },
    { 0x47, 0xFF14, "ScrollLock" },
    { 0x48, 0xFF13, "Pause" },
    { 0x49, 0xFF63, "Insert" },
    { 0x4A, 0xFF50, "Home" },
    { 0x4B, 0xFF55, "PageUp" },
    { 0x4C, 0xFFFF, "Delete" },
    { 0x4D, 0xFF57, "End" },
    { 0x4E, 0xFF56, "PageDown" },
    { 0x4F, 0xFF53, "ArrowRight" },
    { 0x50, 0xFF51, "ArrowLeft" },
    { 0x51, 0xFF54, "ArrowDown" },
    { 0x52, 0xFF52, "ArrowUp" },
    { 0x53, 0xFF7F, "NumLock" },
    { 0x54, 0xFFAF, "NumpadDivide" },
    { 0x55, 0xFFAA, "NumpadMultiply" },
    { 0x56, 0xFFAD, "NumpadSubtract" },
    { 0x57, 0xFFAB, "NumpadAdd" },
    { 0x58, 0xFF8D, "NumpadEnter" },
    { 0x59, 0xFF9C, "Numpad1" },
    { 0x5A, 0xFF99, "Numpad2" },
    { 0x5B, 0xFF9B, "Numpad3" },
    { 0x5C, 0xFF96, "Numpad4" },
    { 0x5D, 0xFF9D, "Numpad5" },
    { 0x5E, 0xFF98, "Numpad6" },
    { 0x5F, 0xFF95, "Numpad7" },
    { 0x60, 0xFF97, "Numpad8" },
    { 0x61, 0xFF9A, "Numpad9" },
    { 0x62, 0xFF9E, "Numpad0" },
    { 0x63, 0xFF9F, "NumpadDecimal" },
    { 0x65, 0xFF67, "ContextMenu" },
    { 0x68, 0xFFCA, "F13" },
    { 0x69, 0xFFCB, "F14" },
};

// The page sits above the low 16 bits of a key code, and the usage id fills those bits.
constexpr qint64 keyboardPage = 0x70000;

// Finds the row of a full key code, or null for another page or a usage the table leaves out, such
// as 0x70032. The row lies in the constant table, so the pointer stays valid.
const KeyRow *rowOf(qint64 keyCode)
{
    // Clearing the low 16 bits leaves the page: 0x70007 gives 0x70000 and passes, while 0xC0007
    // gives 0xC0000 and is turned away. Without this test the second would be taken for D, since
    // the usage alone is compared below.
    if ((keyCode & ~qint64(0xFFFF)) != keyboardPage)
        return nullptr;
    const auto usage = quint16(keyCode & 0xFFFF);
    for (const KeyRow &row : keyTable) {
        if (row.usage == usage)
            return &row;
    }
    return nullptr;
}

} // namespace

bool HotkeyUtils::isKnown(qint64 keyCode)
{
    return rowOf(keyCode) != nullptr;
}

std::optional<quint32> HotkeyUtils::x11Keysym(qint64 keyCode)
{
    const KeyRow *row = rowOf(keyCode);
    return row ? std::optional<quint32>(row->keysym) : std::nullopt;
}

// The row is looked up first, so the ranges and cases below see only codes the table knows, and a
// new key needs a row before it can get a label.
QString HotkeyUtils::keyCodeToDisplayString(qint64 keyCode)
{
    const KeyRow *row = rowOf(keyCode);
    if (!row)
        return QStringLiteral("?");
    // Letters have consecutive usages in alphabetical order: 0x70007 is 3 past 0x70004, and 'A' +
    // 3 gives "D".
    if (keyCode >= 0x70004 && keyCode <= 0x7001D)
        return QString(QChar(u'A' + int(keyCode - 0x70004)));
    // The digits run from 1 to 9: 0x70026 is 8 past 0x7001E, and '1' + 8 gives "9".
    if (keyCode >= 0x7001E && keyCode <= 0x70026)
        return QString(QChar(u'1' + int(keyCode - 0x7001E)));
    // Zero comes after nine in the usage order, so the sum above would give ':' for it ('1' + 9).
    if (keyCode == 0x70027)
        return QStringLiteral("0");
    // Subtracting one less than the code of F1 makes the count start at 1: 0x7003A gives "F1" and
    // 0x70045 gives "F12". F13 and F14 lie outside this run and get their labels from the table.
    if (keyCode >= 0x7003A && keyCode <= 0x70045)
        return QStringLiteral("F") + QString::number(keyCode - 0x70039);
    // Arrows are the cases whose label differs from the table's name, such as "↑" for "ArrowUp";
    // the other cases repeat that name.
    switch (keyCode) {
    case 0x7002C:
        return QStringLiteral("Space");
    case 0x70028:
        return QStringLiteral("Enter");
    case 0x7002B:
        return QStringLiteral("Tab");
    case 0x70029:
        return QStringLiteral("Esc");
    case 0x7002A:
        return QStringLiteral("Backspace");
    case 0x7004C:
        return QStringLiteral("Delete");
    case 0x70052:
        return QStringLiteral("↑");
    case 0x70051:
        return QStringLiteral("↓");
    case 0x70050:
        return QStringLiteral("←");
    case 0x7004F:
        return QStringLiteral("→");
    case 0x7004A:
        return QStringLiteral("Home");
    case 0x7004D:
        return QStringLiteral("End");
    case 0x7004B:
        return QStringLiteral("PageUp");
    case 0x7004E:
        return QStringLiteral("PageDown");
    default:
        // Names in the table are plain ASCII, so Latin-1 decoding is exact; 0x7002D, for one,
        // gives "Minus".
        return QString::fromLatin1(row->name);
    }
}

} // namespace qv
