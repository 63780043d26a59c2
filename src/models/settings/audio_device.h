#pragma once

#include "models/enum_names.h"
#include "models/json.h"

#include <QObject>
#include <QString>

namespace qv {

/// The kind of an audio device; stored by its index (input 0, output 1, unknown 2).
enum class AudioDeviceType { input, output, unknown };

template<> struct EnumNames<AudioDeviceType>
{
    static constexpr const char *type = "AudioDeviceType";
    static constexpr std::array<const char *, 3> names { "input", "output", "unknown" };
};

/**
 * @brief A chosen audio input or output: its id, label and kind.
 *
 * JSON {"id", "label", "type": index}; equality over id, label and type.
 */
class AudioDevice
{
    Q_GADGET
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)

public:
    AudioDevice() = default;
    AudioDevice(QString id, QString label, AudioDeviceType type)
        : m_id(std::move(id))
        , m_label(std::move(label))
        , m_type(type)
    { }

    /// From the media engine's device list: kind "audioinput", "audiooutput" or anything else.
    static AudioDevice fromMediaDevice(const QString &id, const QString &label, const QString &kind);
    /// From the system's endpoint list (id, name) with a known direction.
    static AudioDevice fromSystemDevice(const QString &id, const QString &name, AudioDeviceType type)
    {
        return AudioDevice(id, name, type);
    }

    /// Absent or null "type" reads as unknown; an index outside 0 to 2 fails the read.
    static AudioDevice fromJson(const Json &json);
    Json toJson() const;

    const QString &id() const { return m_id; }
    const QString &label() const { return m_label; }
    AudioDeviceType type() const { return m_type; }

    /// "id: ..., label: ..., type: ..." for log lines.
    QString toString() const;

    bool operator==(const AudioDevice &other) const = default;

private:
    QString m_id;
    QString m_label;
    AudioDeviceType m_type = AudioDeviceType::unknown;
};

} // namespace qv
