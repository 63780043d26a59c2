#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace qv {

/// A registration the desktop refused (the key is taken by another program, no key for it).
class HotkeyError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/**
 * @brief The desktop's system-wide hotkey service: Ctrl+Shift+key combinations that reach
 * this application whichever window has the focus.
 *
 * Presses are delivered on the Qt thread. Registering an id again replaces its key.
 */
class SystemHotkeys
{
public:
    virtual ~SystemHotkeys() = default;

    /// False where the desktop offers no such service; `unavailableReason` says why.
    virtual bool isAvailable() const = 0;
    virtual QString unavailableReason() const = 0;
    /// Grabs Ctrl+Shift+the key of the USB HID usage code; throws HotkeyError when refused.
    virtual void registerHotkey(const QString &id, qint64 keyCode, std::function<void()> onPress) = 0;
    virtual void unregisterHotkey(const QString &id) = 0;
    /// Drops every hotkey this application holds.
    virtual void unregisterAll() = 0;

    /// What this session offers: key grabs on the X server when the application runs on X11
    /// (XWayland included), otherwise a service that says why there is none.
    static std::unique_ptr<SystemHotkeys> forThisSession();
};

} // namespace qv
