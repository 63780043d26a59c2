/*
 * Grabs Ctrl+Shift+key combinations on the root window through a separate xcb connection and runs
 * the handler stored for a key when its press arrives. registerHotkey turns a usage code into a
 * keysym and then a keycode, grabs it once per lock state and records it in m_grabs under the
 * caller's id. readEvents, started by the socket notifier or a zero timer, empties the event queue
 * and matches presses against m_grabs. A null m_connection marks a failed start, with the cause in
 * m_reason.
 */
#include "services/hotkeys/x11_system_hotkeys.h"

#include "app/app_logs.h"
#include "services/hotkeys/hotkey_utils.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <array>
#include <cstdlib>

namespace qv {

namespace {

constexpr quint16 required = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
// Caps Lock and Num Lock (Mod2 on every common keymap) change the state a press carries.
constexpr quint16 lockMasks = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;
// The server compares modifiers exactly, so each mix of Caps Lock and Num Lock needs its own grab.
// ungrab walks the same list and has to cover the same masks.
constexpr std::array<quint16, 4> grabMasks { required, required | XCB_MOD_MASK_LOCK,
    required | XCB_MOD_MASK_2, required | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2 };
// The X protocol's error code for BadAccess, which a key grab gets when another client holds the
// combination.
constexpr quint8 badAccess = 10;

} // namespace

X11SystemHotkeys::X11SystemHotkeys(const QByteArray &display, QObject *parent)
    : QObject(parent)
{
    int screenNumber = 0;
    xcb_connection_t *connection
        = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    // xcb_connect returns an object even when it fails, so the error is asked for separately and
    // the object still has to be released.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        m_reason = QStringLiteral("no X display to register system-wide keys on");
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the screen named by the display; `rem` counts the screens left and stops the walk
    // at the end of the list.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        m_reason = QStringLiteral("the X display has no screen");
        return;
    }
    m_connection = connection;
    m_root = screens.data->root;
    m_symbols = xcb_key_symbols_alloc(m_connection);
    m_notifier
        = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
}

X11SystemHotkeys::~X11SystemHotkeys()
{
    // The notifier watches the connection's socket, so it has to go before xcb_disconnect closes
    // that socket.
    m_notifier.reset();
    if (!m_connection)
        return;
    unregisterAll();
    xcb_key_symbols_free(m_symbols);
    xcb_disconnect(m_connection);
}

void X11SystemHotkeys::registerHotkey(const QString &id, qint64 keyCode, std::function<void()> onPress)
{
    if (!m_connection)
        throw HotkeyError(m_reason.toStdString());
    const std::optional<quint32> keysym = HotkeyUtils::x11Keysym(keyCode);
    if (!keysym)
        throw HotkeyError("no key has the code " + QString::number(keyCode, 16).toStdString());
    // Gives an allocated list of the keycodes that produce the keysym, or null. The first one is
    // used, and the list is ours to free.
    xcb_keycode_t *keycodes = xcb_key_symbols_get_keycode(m_symbols, *keysym);
    const quint8 keycode = keycodes ? keycodes[0] : XCB_NO_SYMBOL;
    std::free(keycodes);
    if (keycode == XCB_NO_SYMBOL)
        throw HotkeyError(
            "the keyboard map has no key for " + HotkeyUtils::keyCodeToDisplayString(keyCode).toStdString());
    // Done only after the key was found, so an unknown key leaves the earlier hotkey of this id in
    // place. A refusal by the server further down does not.
    unregisterHotkey(id);
    for (quint16 mask : grabMasks) {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(
            m_connection, 1, m_root, mask, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // Waits for the server's answer, so a refusal is known before the next mask is tried.
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            const quint8 code = error->error_code;
            std::free(error);
            // Takes back the masks granted before the refusal, so a failed registration leaves no
            // partial grab.
            ungrab(keycode);
            const std::string key
                = "Ctrl+Shift+" + HotkeyUtils::keyCodeToDisplayString(keyCode).toStdString();
            throw HotkeyError(code == badAccess
                    ? key + " is already taken by another program"
                    : key + " was refused by the X server (error " + std::to_string(code) + ")");
        }
    }
    m_grabs.insert(id, Grab { keycode, std::move(onPress) });
    xcb_flush(m_connection);
    // The checks above may have read presses into the connection's queue already.
    QTimer::singleShot(0, this, [this] { readEvents(); });
}

void X11SystemHotkeys::unregisterHotkey(const QString &id)
{
    const auto it = m_grabs.constFind(id);
    if (it == m_grabs.cend() || !m_connection)
        return;
    // Copied out first, because erasing the entry invalidates the iterator.
    const quint8 keycode = it->keycode;
    m_grabs.erase(it);
    ungrab(keycode);
    xcb_flush(m_connection);
}

void X11SystemHotkeys::unregisterAll()
{
    // The loop works on a copy of the ids, since unregisterHotkey removes entries from m_grabs.
    const QStringList ids = m_grabs.keys();
    for (const QString &id : ids)
        unregisterHotkey(id);
}

void X11SystemHotkeys::ungrab(quint8 keycode)
{
    for (quint16 mask : grabMasks)
        xcb_ungrab_key(m_connection, keycode, m_root, mask);
}

void X11SystemHotkeys::readEvents()
{
    if (!m_connection)
        return;
    // A handler may delete this object; the guard notices it before the loop touches m_connection
    // again.
    QPointer<X11SystemHotkeys> self(this);
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        // The top bit only marks events sent by another client, so it is cleared to get the plain
        // type.
        const quint8 type = event->response_type & 0x7F;
        std::function<void()> handler;
        if (type == XCB_KEY_PRESS) {
            const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
            // Lock bits and the pointer button bits above 0xFF are ignored. With Ctrl (0x04),
            // Shift (0x01) and Num Lock (0x10) the state 0x15 becomes 0x05 and matches; with Alt
            // (0x08) added it becomes 0x0D and does not.
            if ((press->state & ~lockMasks & 0xFF) == required) {
                for (const Grab &grab : std::as_const(m_grabs)) {
                    if (grab.keycode == press->detail)
                        handler = grab.onPress;
                }
            }
        }
        std::free(event);
        // Called on a copy and outside the loop over m_grabs, because the handler may register or
        // unregister hotkeys.
        if (handler)
            handler();
        if (!self)
            return;
    }
    if (xcb_connection_has_error(m_connection)) {
        log.e("X11SystemHotkeys", QStringLiteral("the connection to the X display was lost"));
        // A closed socket keeps reporting itself readable, which would call this method over and
        // over.
        m_notifier->setEnabled(false);
    }
}

} // namespace qv
