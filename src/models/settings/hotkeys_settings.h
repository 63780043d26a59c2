#pragma once

#include "models/json.h"

#include <QObject>
#include <QString>
#include <optional>

namespace qv {

/// Keyboard page 0x07, usage 0x04: the letter A.
inline constexpr qint64 defaultAcceptCallKeyCode = 0x00070004;
/// Keyboard page 0x07, usage 0x07: the letter D.
inline constexpr qint64 defaultDeclineEndCallKeyCode = 0x00070007;

/// @brief The two system-wide call hotkeys (Ctrl+Shift+key), as USB HID usage codes.
class HotkeysSettings
{
    Q_GADGET
    Q_PROPERTY(bool isAcceptCallEnabled READ isAcceptCallEnabled CONSTANT)
    Q_PROPERTY(bool isDeclineEndCallEnabled READ isDeclineEndCallEnabled CONSTANT)
    Q_PROPERTY(qint64 acceptCallKeyCode READ acceptCallKeyCode CONSTANT)
    Q_PROPERTY(qint64 declineEndCallKeyCode READ declineEndCallKeyCode CONSTANT)

public:
    /// The fields in declaration order (also their JSON order).
    struct Fields
    {
        bool isAcceptCallEnabled = false; ///< "isAcceptCallEnabled": the answer hotkey is on
        bool isDeclineEndCallEnabled = false; ///< "isDeclineEndCallEnabled": the decline-or-end hotkey is on
        qint64 acceptCallKeyCode
            = defaultAcceptCallKeyCode; ///< "acceptCallKeyCode": usage code of the answer key
        qint64 declineEndCallKeyCode
            = defaultDeclineEndCallKeyCode; ///< "declineEndCallKeyCode": usage code of the decline-or-end key
    };

    /// copyWith inputs: an omitted input keeps the current value.
    struct Changes
    {
        std::optional<bool> isAcceptCallEnabled {};
        std::optional<bool> isDeclineEndCallEnabled {};
        std::optional<qint64> acceptCallKeyCode {};
        std::optional<qint64> declineEndCallKeyCode {};
    };

    HotkeysSettings() = default;
    explicit HotkeysSettings(Fields fields)
        : m_f(std::move(fields))
    { }

    /// Every field at its default.
    static HotkeysSettings defaultState() { return HotkeysSettings(); }
    /// Throws JsonReadError for a missing required key or a value of another kind.
    static HotkeysSettings fromJson(const Json &json);
    Json toJson() const;

    HotkeysSettings copyWith(const Changes &changes) const;
    const Fields &fields() const { return m_f; }
    bool isAcceptCallEnabled() const { return m_f.isAcceptCallEnabled; }
    bool isDeclineEndCallEnabled() const { return m_f.isDeclineEndCallEnabled; }
    qint64 acceptCallKeyCode() const { return m_f.acceptCallKeyCode; }
    qint64 declineEndCallKeyCode() const { return m_f.declineEndCallKeyCode; }

    bool operator==(const HotkeysSettings &other) const;

private:
    Fields m_f;
};

} // namespace qv
