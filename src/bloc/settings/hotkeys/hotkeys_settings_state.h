/*
 * Defines what the hotkeys page shows and the events that change it. A state is a plain value,
 * created with defaults, by loaded() from the stored settings or by copyWith() from an older
 * state, and QML reads it through constant properties, so a change means a new state. Changes
 * describes a partial update, and the event structs are joined in one variant.
 */
#pragma once

#include "models/settings/hotkeys_settings.h"

#include <QObject>
#include <QString>
#include <QtQmlIntegration>

#include <optional>
#include <variant>

namespace qv {

/// The hotkeys page's state: loading, or the two combinations' switches, keys and errors.
struct HotkeysSettingsState
{
    Q_GADGET
    QML_VALUE_TYPE(hotkeysSettingsState)
    Q_PROPERTY(qv::HotkeysSettingsState::Status status MEMBER status CONSTANT)
    Q_PROPERTY(bool isAcceptCallEnabled MEMBER isAcceptCallEnabled CONSTANT)
    Q_PROPERTY(bool isDeclineEndCallEnabled MEMBER isDeclineEndCallEnabled CONSTANT)
    // QML numbers are doubles: the usage codes stay far below 2^53.
    Q_PROPERTY(double acceptCallKeyCode READ acceptCode CONSTANT)
    Q_PROPERTY(double declineEndCallKeyCode READ declineEndCode CONSTANT)
    Q_PROPERTY(QString acceptCallKeyLabel READ acceptCallKeyLabel CONSTANT)
    Q_PROPERTY(QString declineEndCallKeyLabel READ declineEndCallKeyLabel CONSTANT)
    Q_PROPERTY(QString acceptCallError READ acceptCallErrorText CONSTANT)
    Q_PROPERTY(QString declineEndCallError READ declineEndCallErrorText CONSTANT)
    Q_PROPERTY(bool canRestoreAcceptCall READ canRestoreAcceptCall CONSTANT)
    Q_PROPERTY(bool canRestoreDeclineEndCall READ canRestoreDeclineEndCall CONSTANT)
    Q_PROPERTY(bool canRestoreAll READ canRestoreAll CONSTANT)

public:
    // QML reads capitalised enumeration keys only: each key has a capitalised twin.
    enum class Status { loading, loaded, Loading = loading, Loaded = loaded };
    Q_ENUM(Status)
    /// The two call actions, in the page's order.
    enum class Action {
        answerCall,
        declineEndCall,
        AnswerCall = answerCall,
        DeclineEndCall = declineEndCall
    };
    Q_ENUM(Action)

    Status status = Status::loading;
    bool isAcceptCallEnabled = false;
    bool isDeclineEndCallEnabled = false;
    // Starting from the defaults keeps the canRestore checks false until stored keys are loaded.
    qint64 acceptCallKeyCode = defaultAcceptCallKeyCode;
    qint64 declineEndCallKeyCode = defaultDeclineEndCallKeyCode;
    // Absent means no message; QML gets an empty string for it through the text getters.
    std::optional<QString> acceptCallError;
    std::optional<QString> declineEndCallError;

    /// What a loaded state's copy takes: an absent value keeps the old one; a set clear flag
    /// empties that error even when a new text is given.
    struct Changes
    {
        std::optional<bool> isAcceptCallEnabled {};
        std::optional<bool> isDeclineEndCallEnabled {};
        std::optional<qint64> acceptCallKeyCode {};
        std::optional<qint64> declineEndCallKeyCode {};
        std::optional<QString> acceptCallError {};
        std::optional<QString> declineEndCallError {};
        // Needed because an absent error text already means "keep the old one" and so cannot ask
        // for removal.
        bool clearAcceptCallError = false;
        bool clearDeclineEndCallError = false;
    };

    static HotkeysSettingsState loaded(const HotkeysSettings &settings);
    HotkeysSettingsState copyWith(const Changes &changes) const;
    static qint64 defaultKeyCode(Action action);

    // Exact, as every integer up to 2^53 fits a double.
    double acceptCode() const { return double(acceptCallKeyCode); }
    double declineEndCode() const { return double(declineEndCallKeyCode); }
    QString acceptCallKeyLabel() const;
    QString declineEndCallKeyLabel() const;
    QString acceptCallErrorText() const { return acceptCallError.value_or(QString()); }
    QString declineEndCallErrorText() const { return declineEndCallError.value_or(QString()); }
    // Compares the code alone: a switched-off hotkey with its default key has nothing to restore.
    bool canRestoreAcceptCall() const { return acceptCallKeyCode != defaultAcceptCallKeyCode; }
    bool canRestoreDeclineEndCall() const { return declineEndCallKeyCode != defaultDeclineEndCallKeyCode; }
    bool canRestoreAll() const { return canRestoreAcceptCall() || canRestoreDeclineEndCall(); }

    // Covers the status and both errors too, so states that differ in just a message are unequal.
    bool operator==(const HotkeysSettingsState &) const = default;
};

namespace HotkeysSettingsStateEnums {
// Gives QML the enumerations under a capitalised name, as in HotkeysSettingsState.AnswerCall,
// because the value type's own name starts with a lower-case letter.
Q_NAMESPACE
QML_NAMED_ELEMENT(HotkeysSettingsState)
QML_NAMESPACE_EXTENDED(qv::HotkeysSettingsState)
} // namespace HotkeysSettingsStateEnums

// The one event handled in any status; the others need a loaded state.
struct SettingsHotkeysLoad
{ };
struct SettingsHotkeysToggleAcceptCallEvent
{
    bool value = false;
};
struct SettingsHotkeysToggleDeclineEndCallEvent
{
    bool value = false;
};
struct SettingsHotkeysAssignAcceptCallKey
{
    // A usage code that capture() has already checked against the other action's key; the handler
    // stores it without checking again.
    qint64 keyCode = 0;
};
struct SettingsHotkeysAssignDeclineEndCallKey
{
    qint64 keyCode = 0;
};
// Carries no code: the handler takes the default itself and clears the row's error along with it.
struct SettingsHotkeysRestoreAcceptCallDefault
{ };
struct SettingsHotkeysRestoreDeclineEndCallDefault
{ };
struct SettingsHotkeysRestoreDefaults
{ };
struct SettingsHotkeysSetAcceptCallError
{
    // Absent clears the message; a text replaces it. Nothing is stored either way.
    std::optional<QString> error;
};
struct SettingsHotkeysSetDeclineEndCallError
{
    std::optional<QString> error;
};

/// Every event of the hotkeys page; one handler takes them all.
using HotkeysSettingsEvent = std::variant<SettingsHotkeysLoad, SettingsHotkeysToggleAcceptCallEvent,
    SettingsHotkeysToggleDeclineEndCallEvent, SettingsHotkeysAssignAcceptCallKey,
    SettingsHotkeysAssignDeclineEndCallKey, SettingsHotkeysRestoreAcceptCallDefault,
    SettingsHotkeysRestoreDeclineEndCallDefault, SettingsHotkeysRestoreDefaults,
    SettingsHotkeysSetAcceptCallError, SettingsHotkeysSetDeclineEndCallError>;

} // namespace qv
