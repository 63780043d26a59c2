#include "services/hotkeys/system_hotkeys.h"

#include "services/hotkeys/x11_system_hotkeys.h"

#include <QGuiApplication>

namespace qv {

namespace {

/// A session without system-wide keys: every registration is refused with the reason.
class NoSystemHotkeys : public SystemHotkeys
{
public:
    explicit NoSystemHotkeys(QString reason)
        : m_reason(std::move(reason))
    { }
    bool isAvailable() const override { return false; }
    QString unavailableReason() const override { return m_reason; }
    void registerHotkey(const QString &, qint64, std::function<void()>) override
    {
        throw HotkeyError(m_reason.toStdString());
    }
    void unregisterHotkey(const QString &) override { }
    void unregisterAll() override { }

private:
    QString m_reason;
};

} // namespace

std::unique_ptr<SystemHotkeys> SystemHotkeys::forThisSession()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb"))
        return std::make_unique<X11SystemHotkeys>();
    if (platform.startsWith(QLatin1String("wayland"))) {
        // A Wayland compositor hands keys to other programs only through the GlobalShortcuts
        // portal, which the desktop portal of this system does not offer.
        return std::make_unique<NoSystemHotkeys>(
            QStringLiteral("this Wayland session offers no system-wide keys (no GlobalShortcuts portal)"));
    }
    return std::make_unique<NoSystemHotkeys>(
        QStringLiteral("the window system \"%1\" offers no system-wide keys").arg(platform));
}

} // namespace qv
