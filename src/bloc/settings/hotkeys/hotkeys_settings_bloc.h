#pragma once

#include "bloc/bloc/abstract_lifecycle_bloc.h"
#include "bloc/settings/hotkeys/hotkeys_settings_state.h"

#include <QObject>
#include <QPointer>
#include <QtQmlIntegration>

#include <functional>

namespace qv {

class HotkeyService;
class SettingsRepository;

/**
 * @brief The hotkeys group of the stored settings: the two Ctrl+Shift+key call hotkeys,
 * each switched on or off and with its last key (a letter or a digit, stored as a USB HID
 * usage code).
 *
 * Every change is stored at once. Whenever a key code changes between two loaded states the
 * hotkeys are registered again (`reRegister`, the main page's controller in the app); the
 * switches need none, since the hotkey service reads them at each press. Events other than
 * the load are ignored until the first loaded state.
 */
class HotkeysSettingsBloc : public QV_BLOC(AbstractLifecycleBloc<HotkeysSettingsState>)
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The hotkeys settings page's route provides its controller.")
    Q_PROPERTY(qv::HotkeysSettingsState state READ state NOTIFY stateChanged)
    /// False where this session offers no system-wide hotkeys; `unavailableReason` says why.
    Q_PROPERTY(bool hotkeysAvailable READ hotkeysAvailable CONSTANT)
    Q_PROPERTY(QString unavailableReason READ unavailableReason CONSTANT)

public:
    /// What a key pressed while capturing does.
    enum class Capture {
        passOn, ///< not examined (a modifier): the event goes on, capturing continues
        invalid, ///< not a letter or digit: the row shows why, capturing continues
        duplicate, ///< the other action's key: the row shows why, capturing continues
        assigned, ///< stored for the action: capturing ends
        PassOn = passOn,
        Invalid = invalid,
        Duplicate = duplicate,
        Assigned = assigned
    };
    Q_ENUM(Capture)

    /// `hotkeys` tells whether hotkeys can work here (may be null); `reRegister` runs after
    /// every key change.
    HotkeysSettingsBloc(SettingsRepository *settings, HotkeyService *hotkeys,
        std::function<void()> reRegister, QObject *parent = nullptr);

    bool hotkeysAvailable() const;
    QString unavailableReason() const;

    /// The usage code of a Qt key press when it is a main-block letter or digit; 0 for a
    /// modifier; -1 for every other key (keypad digits, function keys, space ...). With
    /// Shift held a digit key gives a symbol, so the X11 key code of the digit row decides.
    static qint64 usageCodeForKey(int qtKey, int modifiers, quint32 nativeScanCode);

    Q_INVOKABLE void load() { add(HotkeysSettingsEvent { SettingsHotkeysLoad {} }); }
    Q_INVOKABLE void setEnabled(qv::HotkeysSettingsState::Action action, bool value);
    Q_INVOKABLE void restoreDefault(qv::HotkeysSettingsState::Action action);
    Q_INVOKABLE void restoreDefaults() { add(HotkeysSettingsEvent { SettingsHotkeysRestoreDefaults {} }); }
    /// Clears both rows' errors (a tap beside the rows).
    Q_INVOKABLE void clearErrors();
    /// Judges a key pressed while capturing for `action` and reports it to the row.
    Q_INVOKABLE qv::HotkeysSettingsBloc::Capture capture(
        qv::HotkeysSettingsState::Action action, int qtKey, int modifiers, quint32 nativeScanCode);

private:
    using Out = Emitter<HotkeysSettingsState>;

    QCoro::Task<> onEvent(HotkeysSettingsEvent event, Out out);
    /// Stores the group with `changes`, then emits the loaded state copied with `next`.
    QCoro::Task<> storeAndEmit(
        QString handler, HotkeysSettings::Changes changes, HotkeysSettingsState::Changes next, Out out);
    void setError(HotkeysSettingsState::Action action, std::optional<QString> error);
    void onStateChanged();

    SettingsRepository *m_settings;
    QPointer<HotkeyService> m_hotkeys;
    std::function<void()> m_reRegister;
    HotkeysSettingsState m_previous;
};

} // namespace qv
