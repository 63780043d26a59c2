/*
 * Turns clicks and key presses on the hotkeys page into events, stores the resulting switches and
 * key codes, and emits the new state. The public methods add events and onEvent handles them: a
 * load replaces the state, an error event changes just what is shown, and the rest go through
 * storeAndEmit, which writes to the repository before it emits. State changes then reach
 * onStateChanged, which compares them with m_previous to decide on registering again. load() has
 * to come first, since other events are dropped until a loaded state exists.
 */
#include "bloc/settings/hotkeys/hotkeys_settings_bloc.h"

#include "repositories/settings_repository.h"
#include "services/hotkeys/hotkey_service.h"
#include "services/hotkeys/hotkey_utils.h"

#include <QCoreApplication>

namespace qv {

namespace {

// Letters follow on from A without gaps, so C is 0x70004 + 2 = 0x70006.
constexpr qint64 firstLetter = 0x70004; // A
// 1 to 9 run up from here and 0 comes after 9, not before 1: 0x7001E + 9 = 0x70027.
constexpr qint64 firstDigit = 0x7001E; // 1
constexpr qint64 digitZero = 0x70027;
// X11 key codes of the main block's digit row, 1 to 0 (evdev codes 2 to 11 plus 8): the
// same on every layout, also while Shift turns the keys into symbols.
constexpr quint32 x11DigitOne = 10;
constexpr quint32 x11DigitZero = 19;

} // namespace

// Both errors stay absent, so loading again also removes messages left on the rows.
HotkeysSettingsState HotkeysSettingsState::loaded(const HotkeysSettings &settings)
{
    HotkeysSettingsState state;
    state.status = Status::loaded;
    state.isAcceptCallEnabled = settings.isAcceptCallEnabled();
    state.isDeclineEndCallEnabled = settings.isDeclineEndCallEnabled();
    state.acceptCallKeyCode = settings.acceptCallKeyCode();
    state.declineEndCallKeyCode = settings.declineEndCallKeyCode();
    return state;
}

// Starts from a full copy, so the status carries over and a loaded state stays loaded. With just
// acceptCallKeyCode given, the other key, both switches and both errors remain as they were.
HotkeysSettingsState HotkeysSettingsState::copyWith(const Changes &changes) const
{
    HotkeysSettingsState next = *this;
    next.isAcceptCallEnabled = changes.isAcceptCallEnabled.value_or(isAcceptCallEnabled);
    next.isDeclineEndCallEnabled = changes.isDeclineEndCallEnabled.value_or(isDeclineEndCallEnabled);
    next.acceptCallKeyCode = changes.acceptCallKeyCode.value_or(acceptCallKeyCode);
    next.declineEndCallKeyCode = changes.declineEndCallKeyCode.value_or(declineEndCallKeyCode);
    if (changes.clearAcceptCallError)
        next.acceptCallError.reset();
    else if (changes.acceptCallError)
        next.acceptCallError = changes.acceptCallError;
    if (changes.clearDeclineEndCallError)
        next.declineEndCallError.reset();
    else if (changes.declineEndCallError)
        next.declineEndCallError = changes.declineEndCallError;
    return next;
}

qint64 HotkeysSettingsState::defaultKeyCode(Action action)
{
    return action == Action::answerCall ? defaultAcceptCallKeyCode : defaultDeclineEndCallKeyCode;
}

QString HotkeysSettingsState::acceptCallKeyLabel() const
{
    return HotkeyUtils::keyCodeToDisplayString(acceptCallKeyCode);
}

QString HotkeysSettingsState::declineEndCallKeyLabel() const
{
    return HotkeyUtils::keyCodeToDisplayString(declineEndCallKeyCode);
}

HotkeysSettingsBloc::HotkeysSettingsBloc(
    SettingsRepository *settings, HotkeyService *hotkeys, std::function<void()> reRegister, QObject *parent)
    : AbstractLifecycleBloc(HotkeysSettingsState {}, parent)
    , m_settings(settings)
    , m_hotkeys(hotkeys)
    , m_reRegister(std::move(reRegister))
{
    startListeners();
    on<HotkeysSettingsEvent>(&HotkeysSettingsBloc::onEvent);
    connect(this, &BlocBase::stateChanged, this, &HotkeysSettingsBloc::onStateChanged);
}

// A null service, whether none was given or it has been destroyed since, counts as available.
bool HotkeysSettingsBloc::hotkeysAvailable() const
{
    return !m_hotkeys || m_hotkeys->isSupported();
}

QString HotkeysSettingsBloc::unavailableReason() const
{
    // The service is dereferenced just when hotkeysAvailable() is false, which already implies
    // that the pointer is not null.
    return hotkeysAvailable() ? QString() : m_hotkeys->unavailableReason();
}

qint64 HotkeysSettingsBloc::usageCodeForKey(int qtKey, int modifiers, quint32 nativeScanCode)
{
    switch (qtKey) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return 0;
    default:
        break;
    }
    // Has to come before the digit test: a keypad 5 also arrives as Key_5 and would pass for the
    // digit row's key.
    if (modifiers & Qt::KeypadModifier)
        return -1;
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return firstLetter + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_1 && qtKey <= Qt::Key_9)
        return firstDigit + (qtKey - Qt::Key_1);
    if (qtKey == Qt::Key_0)
        return digitZero;
    // Reached when the Qt key is neither letter nor digit. Shift+2 on a US layout arrives as
    // Key_At with key code 11, which gives 0x7001E + (11 - 10) = 0x7001F, the same code as a plain
    // 2.
    if (nativeScanCode >= x11DigitOne && nativeScanCode <= x11DigitZero)
        return nativeScanCode == x11DigitZero ? digitZero : firstDigit + qint64(nativeScanCode - x11DigitOne);
    return -1;
}

// The state changes after the store succeeds, not here, so a failed store leaves the switch at its
// old value.
void HotkeysSettingsBloc::setEnabled(HotkeysSettingsState::Action action, bool value)
{
    if (action == HotkeysSettingsState::Action::answerCall)
        add(HotkeysSettingsEvent { SettingsHotkeysToggleAcceptCallEvent { value } });
    else
        add(HotkeysSettingsEvent { SettingsHotkeysToggleDeclineEndCallEvent { value } });
}

void HotkeysSettingsBloc::restoreDefault(HotkeysSettingsState::Action action)
{
    // Added ahead of the restore event, so the row's message is cleared by an event that does not
    // depend on storing the default.
    setError(action, std::nullopt);
    if (action == HotkeysSettingsState::Action::answerCall)
        add(HotkeysSettingsEvent { SettingsHotkeysRestoreAcceptCallDefault {} });
    else
        add(HotkeysSettingsEvent { SettingsHotkeysRestoreDeclineEndCallDefault {} });
}

// Adds an event just for an error that is set, so a tap with no message showing causes no needless
// state.
void HotkeysSettingsBloc::clearErrors()
{
    if (state().status != HotkeysSettingsState::Status::loaded)
        return;
    if (state().acceptCallError)
        setError(HotkeysSettingsState::Action::answerCall, std::nullopt);
    if (state().declineEndCallError)
        setError(HotkeysSettingsState::Action::declineEndCall, std::nullopt);
}

// An absent error asks for the row's message to be cleared; onEvent turns that into the clear
// flag.
void HotkeysSettingsBloc::setError(HotkeysSettingsState::Action action, std::optional<QString> error)
{
    if (action == HotkeysSettingsState::Action::answerCall)
        add(HotkeysSettingsEvent { SettingsHotkeysSetAcceptCallError { std::move(error) } });
    else
        add(HotkeysSettingsEvent { SettingsHotkeysSetDeclineEndCallError { std::move(error) } });
}

HotkeysSettingsBloc::Capture HotkeysSettingsBloc::capture(
    HotkeysSettingsState::Action action, int qtKey, int modifiers, quint32 nativeScanCode)
{
    const qint64 code = usageCodeForKey(qtKey, modifiers, nativeScanCode);
    // Modifiers leave before any setError call: in a Ctrl+Shift+key press they arrive first and
    // would otherwise flag an error before the real key comes.
    if (code == 0)
        return Capture::passOn;
    if (code < 0) {
        setError(action, QCoreApplication::translate("qv", "Use A-Z or 0-9"));
        return Capture::invalid;
    }
    const bool answer = action == HotkeysSettingsState::Action::answerCall;
    // The other action's key counts even while that action is switched off. The action's own key
    // is not compared, so pressing it again is accepted, and as the code stays the same the
    // hotkeys are not registered again.
    const qint64 other = answer ? state().declineEndCallKeyCode : state().acceptCallKeyCode;
    if (code == other) {
        setError(action, QCoreApplication::translate("qv", "This combination already exists"));
        return Capture::duplicate;
    }
    setError(action, std::nullopt);
    if (answer)
        add(HotkeysSettingsEvent { SettingsHotkeysAssignAcceptCallKey { code } });
    else
        add(HotkeysSettingsEvent { SettingsHotkeysAssignDeclineEndCallKey { code } });
    // Reports that the key was accepted and its event added; the outcome of the store is not
    // awaited here.
    return Capture::assigned;
}

void HotkeysSettingsBloc::onStateChanged()
{
    const HotkeysSettingsState &now = state();
    // A loading state carries the default codes, so comparing across it would take a load of
    // customised keys for a key change. Both sides must therefore be loaded.
    const bool bothLoaded = m_previous.status == HotkeysSettingsState::Status::loaded
        && now.status == HotkeysSettingsState::Status::loaded;
    const bool keyChanged = m_previous.acceptCallKeyCode != now.acceptCallKeyCode
        || m_previous.declineEndCallKeyCode != now.declineEndCallKeyCode;
    // Updated before the callback runs, so a state change raised during it is compared with the
    // newest state and does not repeat this key change.
    m_previous = now;
    if (bothLoaded && keyChanged && m_reRegister) {
        log.d(this, QStringLiteral("re-registering the hotkeys"));
        m_reRegister();
    }
}

QCoro::Task<> HotkeysSettingsBloc::onEvent(HotkeysSettingsEvent event, Out out)
{
    using Action = HotkeysSettingsState::Action;
    if (std::holds_alternative<SettingsHotkeysLoad>(event)) {
        log.d(this, QStringLiteral("_onLoad"));
        // A fresh state shows the page as loading and drops the old values and errors before the
        // stored ones come in.
        out(HotkeysSettingsState {});
        out(HotkeysSettingsState::loaded(m_settings->getSettings().hotkeysSettings()));
        co_return;
    }
    // Until the load the state holds defaults, and copyWith keeps the status, so a change let
    // through here would emit a state still marked as loading.
    if (state().status != HotkeysSettingsState::Status::loaded) {
        log.d(this, QStringLiteral("_onEvent: skipped before the settings are loaded"));
        co_return;
    }
    using HS = HotkeysSettings::Changes;
    using SS = HotkeysSettingsState::Changes;
    // Each change is a store of one or two fields and the state copied with them; the error
    // events only change what the page shows.
    QString name;
    HS stored;
    SS next;
    if (const auto *e = std::get_if<SettingsHotkeysToggleAcceptCallEvent>(&event)) {
        name = QStringLiteral("_onToggleAcceptCall");
        stored.isAcceptCallEnabled = e->value;
        next.isAcceptCallEnabled = e->value;
    } else if (const auto *e = std::get_if<SettingsHotkeysToggleDeclineEndCallEvent>(&event)) {
        name = QStringLiteral("_onToggleDeclineEndCall");
        stored.isDeclineEndCallEnabled = e->value;
        next.isDeclineEndCallEnabled = e->value;
    } else if (const auto *e = std::get_if<SettingsHotkeysAssignAcceptCallKey>(&event)) {
        name = QStringLiteral("_onAssignAcceptCallKey keyCode=%1").arg(e->keyCode);
        stored.acceptCallKeyCode = e->keyCode;
        next.acceptCallKeyCode = e->keyCode;
        next.clearAcceptCallError = true;
    } else if (const auto *e = std::get_if<SettingsHotkeysAssignDeclineEndCallKey>(&event)) {
        name = QStringLiteral("_onAssignDeclineEndCallKey keyCode=%1").arg(e->keyCode);
        stored.declineEndCallKeyCode = e->keyCode;
        next.declineEndCallKeyCode = e->keyCode;
        next.clearDeclineEndCallError = true;
    } else if (std::holds_alternative<SettingsHotkeysRestoreAcceptCallDefault>(event)) {
        name = QStringLiteral("_onRestoreAcceptCallDefault");
        stored.acceptCallKeyCode = HotkeysSettingsState::defaultKeyCode(Action::answerCall);
        next.acceptCallKeyCode = stored.acceptCallKeyCode;
        next.clearAcceptCallError = true;
    } else if (std::holds_alternative<SettingsHotkeysRestoreDeclineEndCallDefault>(event)) {
        name = QStringLiteral("_onRestoreDeclineEndCallDefault");
        stored.declineEndCallKeyCode = HotkeysSettingsState::defaultKeyCode(Action::declineEndCall);
        next.declineEndCallKeyCode = stored.declineEndCallKeyCode;
        next.clearDeclineEndCallError = true;
    } else if (std::holds_alternative<SettingsHotkeysRestoreDefaults>(event)) {
        name = QStringLiteral("_onRestoreDefaults");
        // One event sets both codes in one store and one state, so onStateChanged registers the
        // hotkeys once instead of once for each key.
        stored.acceptCallKeyCode = defaultAcceptCallKeyCode;
        stored.declineEndCallKeyCode = defaultDeclineEndCallKeyCode;
        next.acceptCallKeyCode = defaultAcceptCallKeyCode;
        next.declineEndCallKeyCode = defaultDeclineEndCallKeyCode;
        next.clearAcceptCallError = true;
        next.clearDeclineEndCallError = true;
    } else if (const auto *e = std::get_if<SettingsHotkeysSetAcceptCallError>(&event)) {
        next.acceptCallError = e->error;
        // copyWith reads an absent text as "keep the old one", so an event without a text needs
        // the flag to empty the error.
        next.clearAcceptCallError = !e->error;
        // Returns before storeAndEmit: error texts belong to the page and are not written to the
        // settings.
        out(state().copyWith(next));
        co_return;
    } else if (const auto *e = std::get_if<SettingsHotkeysSetDeclineEndCallError>(&event)) {
        next.declineEndCallError = e->error;
        next.clearDeclineEndCallError = !e->error;
        out(state().copyWith(next));
        co_return;
    }
    co_await storeAndEmit(name, stored, next, out);
}

// Stores first and emits second, so the page shows a change once it has been stored.
QCoro::Task<> HotkeysSettingsBloc::storeAndEmit(
    QString handler, HotkeysSettings::Changes changes, HotkeysSettingsState::Changes next, Out out)
{
    log.d(this, handler);
    try {
        // Read anew for each change, so the copy written back carries the current values of the
        // other settings groups rather than those from the page's load.
        const Settings stored = m_settings->getSettings();
        const HotkeysSettings group = stored.hotkeysSettings().copyWith(changes);
        const Settings changed = stored.copyWith({ .hotkeysSettings = group });
        co_await m_settings->setSettings(changed);
        // The emitter may have finished while the store was awaited; the change is then stored but
        // no state is emitted.
        if (out.isDone())
            co_return;
        // state() is read after the wait, and next names just the changed fields, so other changes
        // emitted meanwhile are kept.
        out(state().copyWith(next));
    } catch (...) {
        // A failed store is logged and emits nothing, so the page keeps showing the previous
        // values.
        log.e(this, handler, LogError::withStack(std::current_exception()));
    }
}

} // namespace qv
