#pragma once

#include "services/hotkeys/system_hotkeys.h"

#include <QHash>
#include <QObject>

#include <memory>

struct xcb_connection_t;
struct _XCBKeySymbols;
class QSocketNotifier;

namespace qv {

/**
 * @brief System-wide hotkeys on an X server: passive key grabs on the root window with
 * Control and Shift, also with Caps Lock and Num Lock on, so a press is never missed.
 *
 * It opens its own connection to the display (DISPLAY), so the grabs and their presses do
 * not mix with the toolkit's own event handling; presses are read when the connection's
 * socket becomes readable, on the Qt thread. A grab that another client holds already is
 * refused by the server (BadAccess) and reported as HotkeyError.
 */
class X11SystemHotkeys : public QObject, public SystemHotkeys
{
    Q_OBJECT

public:
    /// Connects to `display` (the DISPLAY environment when empty).
    explicit X11SystemHotkeys(const QByteArray &display = {}, QObject *parent = nullptr);
    ~X11SystemHotkeys() override;

    bool isAvailable() const override { return m_connection != nullptr; }
    QString unavailableReason() const override { return m_reason; }
    void registerHotkey(const QString &id, qint64 keyCode, std::function<void()> onPress) override;
    void unregisterHotkey(const QString &id) override;
    void unregisterAll() override;

private:
    struct Grab
    {
        quint8 keycode = 0;
        std::function<void()> onPress;
    };

    void readEvents();
    void ungrab(quint8 keycode);

    xcb_connection_t *m_connection = nullptr;
    _XCBKeySymbols *m_symbols = nullptr;
    quint32 m_root = 0;
    QString m_reason;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QHash<QString, Grab> m_grabs;
};

} // namespace qv
