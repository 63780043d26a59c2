/*
 * Keeps at most one desktop hotkey for each of two call functions and turns a press into the
 * callback stored for it. ensureInitialized has to succeed first: until it sets m_initialized,
 * registering is refused and unregistering does nothing. Both functions share registerFunction,
 * unregisterFunction and onPress, which work on a Function record holding the log texts, the
 * default key, the current hotkey and the callback. A press comes back from the SystemHotkeys
 * object through a lambda, and the settings are read again at that moment to decide whether the
 * callback runs.
 */
#include "services/hotkeys/hotkey_service.h"

#include "app/app_logs.h"
#include "services/hotkeys/hotkey_utils.h"

#include <QPointer>
#include <QUuid>

namespace qv {

namespace {
const char *const kWho = "HotkeyService";
} // namespace

// A null `system` is replaced by the session's own service. Each Function record starts without a
// hotkey or callback and carries the key used when the stored code is too low: keyA for pickup,
// keyD for decline/end.
HotkeyService::HotkeyService(
    std::function<HotkeysSettings()> settings, std::unique_ptr<SystemHotkeys> system, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_system(system ? std::move(system) : SystemHotkeys::forThisSession())
    , m_pickup { "registerCallPickupHotkey", "Call pickup hotkey pressed",
        "Call pickup hotkey is disabled in settings", HotkeyUtils::keyA, "keyA", std::nullopt, {} }
    , m_declineEnd { "registerCallDeclineEndHotkey", "Call decline/end hotkey pressed",
        "Call decline/end hotkey is disabled in settings", HotkeyUtils::keyD, "keyD", std::nullopt, {} }
{ }

HotkeyService::~HotkeyService()
{
    // Hotkeys are registered only after initialization, so without it there is nothing of ours to
    // drop. An exception must not leave a destructor, hence the catch.
    if (m_system && m_initialized) {
        try {
            m_system->unregisterAll();
        } catch (...) {
            // the process is going; the desktop drops our grabs with the connection
        }
    }
}

bool HotkeyService::isSupported() const
{
    return m_system && m_system->isAvailable();
}

QString HotkeyService::unavailableReason() const
{
    return isSupported() ? QString()
        : m_system       ? m_system->unavailableReason()
                         : QStringLiteral("no hotkey service");
}

QCoro::Task<> HotkeyService::ensureInitialized()
{
    if (!isSupported()) {
        if (!m_unsupportedLogged) {
            m_unsupportedLogged = true;
            log.w(kWho,
                QStringLiteral("ensureInitialized: is not current platform compliant: ")
                    + unavailableReason());
        }
        co_return;
    }
    // A repeated call has to stop here, because unregisterAll below would drop the hotkeys
    // registered since the first one.
    if (m_initialized || m_initializing)
        co_return;
    m_initializing = true;
    log.d(kWho, QStringLiteral("initialization"));
    bool ok = false;
    try {
        m_system->unregisterAll();
        ok = true;
    } catch (...) {
        log.e(kWho, QStringLiteral("initialization"), LogError::withStack(std::current_exception()));
    }
    // After a failure both flags are false, so a later call tries the initialization again.
    m_initializing = false;
    m_initialized = ok;
    if (ok)
        Q_EMIT initializedChanged();
}

QCoro::Task<bool> HotkeyService::registerCallPickupHotkey(std::function<void()> callback)
{
    co_return registerFunction(m_pickup, std::move(callback));
}

QCoro::Task<bool> HotkeyService::registerCallDeclineEndHotkey(std::function<void()> callback)
{
    co_return registerFunction(m_declineEnd, std::move(callback));
}

// Replaces the hotkey of `function`, which must be m_pickup or m_declineEnd itself, because the
// comparisons below tell the two apart by address. Failures are logged and answered with false.
bool HotkeyService::registerFunction(Function &function, std::function<void()> callback)
{
    const QString name = QString::fromLatin1(function.name);
    log.d(kWho, name);
    if (!m_initialized) {
        log.w(kWho, name + QStringLiteral(": not initialized"));
        return false;
    }
    try {
        // The old hotkey goes first, and unregisterFunction also clears the stored callback, so
        // the new one can only be stored afterwards. It stays stored if the desktop then refuses
        // the key, which lets reRegisterHotkeys try again.
        unregisterFunction(function);
        function.callback = std::move(callback);
        const HotkeysSettings settings = m_settings ? m_settings() : HotkeysSettings::defaultState();
        qint64 code
            = &function == &m_pickup ? settings.acceptCallKeyCode() : settings.declineEndCallKeyCode();
        // Codes below keyA (0x70004) give way to the function's default: a stored 0 becomes
        // 0x70004 for pickup and 0x70007 for decline/end. Higher codes go on unchanged, even ones
        // the key table does not know.
        if (code == 0 || code < HotkeyUtils::keyA) {
            log.w(kWho,
                name + QStringLiteral(": invalid key code ") + QString::number(code)
                    + QStringLiteral(", using default ") + QString::fromLatin1(function.defaultName));
            code = function.defaultKey;
        }
        const Hotkey hotkey { QUuid::createUuid().toString(QUuid::WithoutBraces), code };
        const bool pickup = &function == &m_pickup;
        // The handler holds a guarded pointer, so a press delivered after this object is gone does
        // nothing.
        QPointer<HotkeyService> self(this);
        m_system->registerHotkey(hotkey.id, code, [self, pickup] {
            if (self)
                self->onPress(pickup);
        });
        // Reached only when registerHotkey did not throw, so a set `hotkey` means the desktop
        // accepted the key.
        function.hotkey = hotkey;
        log.d(kWho, name + QStringLiteral(": success"));
        return true;
    } catch (...) {
        log.e(kWho, name, LogError::withStack(std::current_exception()));
        return false;
    }
}

void HotkeyService::onPress(bool pickup)
{
    Function &function = pickup ? m_pickup : m_declineEnd;
    log.d(kWho, QString::fromLatin1(function.pressed));
    if (!isEnabled(pickup)) {
        log.d(kWho, QString::fromLatin1(function.disabled));
        return;
    }
    if (function.callback) {
        // The callback may unregister or re-register its own hotkey, which clears
        // function.callback; running a copy keeps the called object alive until it returns.
        const std::function<void()> callback = function.callback;
        callback();
    }
}

bool HotkeyService::isEnabled(bool pickup) const
{
    const HotkeysSettings settings = m_settings ? m_settings() : HotkeysSettings::defaultState();
    return pickup ? settings.isAcceptCallEnabled() : settings.isDeclineEndCallEnabled();
}

// Clears the callback even when no hotkey is set, so that a function whose registration was
// refused is not brought back by reRegisterHotkeys.
void HotkeyService::unregisterFunction(Function &function)
{
    if (!function.hotkey) {
        function.callback = nullptr;
        return;
    }
    m_system->unregisterHotkey(function.hotkey->id);
    function.hotkey.reset();
    function.callback = nullptr;
}

QCoro::Task<> HotkeyService::unregisterCallPickupHotkey()
{
    log.d(kWho, QStringLiteral("unregisterCallPickupHotkey"));
    if (!m_initialized)
        co_return;
    try {
        unregisterFunction(m_pickup);
    } catch (...) {
        log.e(kWho, QStringLiteral("unregisterCallPickupHotkey"),
            LogError::withStack(std::current_exception()));
    }
}

QCoro::Task<> HotkeyService::unregisterCallDeclineEndHotkey()
{
    log.d(kWho, QStringLiteral("unregisterCallDeclineEndHotkey"));
    if (!m_initialized)
        co_return;
    try {
        unregisterFunction(m_declineEnd);
    } catch (...) {
        log.e(kWho, QStringLiteral("unregisterCallDeclineEndHotkey"),
            LogError::withStack(std::current_exception()));
    }
}

// Each of the two calls catches and logs the desktop's failure itself, so a failed pickup removal
// does not keep the decline/end hotkey registered.
QCoro::Task<> HotkeyService::unregisterAll()
{
    log.d(kWho, QStringLiteral("unregisterAll"));
    try {
        co_await unregisterCallPickupHotkey();
        co_await unregisterCallDeclineEndHotkey();
    } catch (...) {
        log.e(kWho, QStringLiteral("unregisterAll"), LogError::withStack(std::current_exception()));
    }
}

QCoro::Task<> HotkeyService::reRegisterHotkeys()
{
    log.d(kWho, QStringLiteral("reRegisterHotkeys"));
    if (!m_initialized) {
        log.w(kWho, QStringLiteral("reRegisterHotkeys: not initialized"));
        co_return;
    }
    if (m_pickup.callback) {
        // The callback is passed by value: registerFunction clears the stored one before it stores
        // the argument, so a reference to the member would end up empty.
        QCoro::Task<bool> pickup = registerCallPickupHotkey(m_pickup.callback);
        co_await std::move(pickup);
    }
    if (m_declineEnd.callback) {
        QCoro::Task<bool> declineEnd = registerCallDeclineEndHotkey(m_declineEnd.callback);
        co_await std::move(declineEnd);
    }
}

// Gives the code actually registered, which differs from the stored setting when the default
// stepped in.
std::optional<qint64> HotkeyService::pickupKeyCode() const
{
    return m_pickup.hotkey ? std::optional<qint64>(m_pickup.hotkey->keyCode) : std::nullopt;
}

std::optional<qint64> HotkeyService::declineEndKeyCode() const
{
    return m_declineEnd.hotkey ? std::optional<qint64>(m_declineEnd.hotkey->keyCode) : std::nullopt;
}

} // namespace qv
