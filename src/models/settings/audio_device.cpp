/*
 * Builds audio device records from a media device list or from JSON, and writes them as JSON or
 * text.
 */
#include "models/settings/audio_device.h"

namespace qv {

AudioDevice AudioDevice::fromMediaDevice(const QString &id, const QString &label, const QString &kind)
{
    AudioDeviceType type = AudioDeviceType::unknown;
    // The match is exact and case-sensitive; a kind such as "videoinput" stays unknown.
    if (kind == QLatin1String("audioinput"))
        type = AudioDeviceType::input;
    else if (kind == QLatin1String("audiooutput"))
        type = AudioDeviceType::output;
    return AudioDevice(id, label, type);
}

AudioDevice AudioDevice::fromJson(const Json &json)
{
    JsonReader reader(json, QStringLiteral("AudioDevice"));
    QString id = reader.requireString("id");
    QString label = reader.requireString("label");
    AudioDeviceType type = AudioDeviceType::unknown;
    // Index 1 gives output, while 3 fails the read. The failure has to end the read, since the
    // value is dereferenced right after.
    if (const auto index = reader.optNullableInt("type")) {
        const auto known = enumFromIndex<AudioDeviceType>(*index);
        if (!known)
            reader.fail("type", QStringLiteral("is no AudioDeviceType index"));
        type = *known;
    }
    return AudioDevice(std::move(id), std::move(label), type);
}

Json AudioDevice::toJson() const
{
    // The type is saved as its enum position, so reordering AudioDeviceType would change the
    // meaning of stored documents.
    return Json { { "id", toStdString(m_id) }, { "label", toStdString(m_label) }, { "type", int(m_type) } };
}

QString AudioDevice::toString() const
{
    return QStringLiteral("id: %1, label: %2, type: %3").arg(m_id, m_label, enumName(m_type));
}

} // namespace qv
