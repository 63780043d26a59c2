#pragma once

#include "models/settings/hotkeys_settings.h"
#include "services/hotkeys/system_hotkeys.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

/**
 * @brief The two system-wide call hotkeys: Ctrl+Shift+the pickup key answers, Ctrl+Shift+the
 * decline/end key rejects or ends (the keys and their switches are the stored hotkey settings).
 *
 * Each combination stays registered while the main page runs, also when its function is
 * switched off: a press reads the settings of that moment and runs the callback only when the
 * function is on. Registering again replaces the earlier hotkey of the same function. Where
 * the session offers no system-wide keys (`available` false) it says so once in the log and
 * `unavailableReason` tells the settings page why. Every failure of the desktop's service is
 * caught here and logged; operations answer false or do nothing.
 */
class HotkeyService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool available READ isSupported CONSTANT)
    Q_PROPERTY(QString unavailableReason READ unavailableReason CONSTANT)
    Q_PROPERTY(bool initialized READ isInitialized NOTIFY initializedChanged)

public:
    /// `settings` reads the stored hotkey settings; `system` is the desktop's service (the
    /// session's own when null).
    HotkeyService(std::function<HotkeysSettings()> settings, std::unique_ptr<SystemHotkeys> system = {},
        QObject *parent = nullptr);
    ~HotkeyService() override;

    bool isSupported() const;
    QString unavailableReason() const;
    bool isInitialized() const { return m_initialized; }

    /// Prepares the service once: drops every hotkey of the application.
    QCoro::Task<> ensureInitialized();
    QCoro::Task<bool> registerCallPickupHotkey(std::function<void()> callback);
    QCoro::Task<bool> registerCallDeclineEndHotkey(std::function<void()> callback);
    QCoro::Task<> unregisterCallPickupHotkey();
    QCoro::Task<> unregisterCallDeclineEndHotkey();
    QCoro::Task<> unregisterAll();
    /// Registers both again with their callbacks and the key codes stored now.
    QCoro::Task<> reRegisterHotkeys();

    /// The key code registered for the function now (none when not registered).
    std::optional<qint64> pickupKeyCode() const;
    std::optional<qint64> declineEndKeyCode() const;

Q_SIGNALS:
    void initializedChanged();

private:
    struct Hotkey
    {
        QString id; ///< a new random UUID for every hotkey
        qint64 keyCode = 0;
    };
    struct Function
    {
        const char *name; ///< "CallPickup" or "CallDeclineEnd"
        const char *pressed; ///< the log line of a press
        const char *disabled; ///< the log line of a press while switched off
        qint64 defaultKey;
        const char *defaultName;
        std::optional<Hotkey> hotkey;
        std::function<void()> callback;
    };

    bool registerFunction(Function &function, std::function<void()> callback);
    void unregisterFunction(Function &function);
    void onPress(bool pickup);
    bool isEnabled(bool pickup) const;

    std::function<HotkeysSettings()> m_settings;
    std::unique_ptr<SystemHotkeys> m_system;
    bool m_initialized = false;
    bool m_initializing = false;
    bool m_unsupportedLogged = false;
    Function m_pickup;
    Function m_declineEnd;
};

} // namespace qv
