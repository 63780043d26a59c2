#pragma once

#include <QString>

#include <optional>

namespace qv {

/**
 * @brief USB HID usage codes of the keyboard page (0x7xxxx, as the hotkey settings store
 * them): their labels and their X11 keysyms, read from one table.
 */
class HotkeyUtils
{
public:
    /// The label of a key code ("A", "0", "F12", "Home", "PageUp"); "?" for an unknown code.
    static QString keyCodeToDisplayString(qint64 keyCode);
    /// The X11 keysym of the key (unshifted, as the keyboard map lists it); none when unknown.
    static std::optional<quint32> x11Keysym(qint64 keyCode);
    /// True when the table knows the code.
    static bool isKnown(qint64 keyCode);

    static constexpr qint64 keyA = 0x70004;
    static constexpr qint64 keyD = 0x70007;
};

} // namespace qv
