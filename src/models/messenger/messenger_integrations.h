#pragma once

#include "models/enum_names_macro.h"
#include "models/messenger/media_type.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace qv {

/// The channel kinds a messenger dialogue comes from.
enum class MessengerIntegrations { telegram, viber, messenger, chat, sms, unknown };

/// The SMS providers; their value names are the integration names the service uses.
enum class IntegrationThatSupportSMSMessage { telnyx, peoplefone, didww, turbosms };

/// Accepted lower-case file extensions per media kind, keys in the order image, audio,
/// video, file.
using AllowedExtensions = QList<QPair<MediaType, QStringList>>;

/**
 * @brief Attachment rules of a channel: size limits, accepted extensions and the title
 * of the file picker. Pure functions of the kind.
 */
namespace MessengerIntegrationsRules {

/// "telegram", "viber", "facebookMessenger", "chat" and "sms" give their kinds, any
/// other text unknown.
MessengerIntegrations fromString(QStringView name);

/// The largest file the channel accepts for a media kind, in bytes (0: none).
qint64 getSizeLimit(MessengerIntegrations integration, MediaType mediaType);

/// The same limit as text: whole MB, a blank and the translated "MB"; "0 B" for a
/// media kind outside image, video, audio and file.
QString getReadableSizeLimit(MessengerIntegrations integration, MediaType mediaType);

/// The accepted extensions (empty for sms and unknown).
const AllowedExtensions &allowedExtensions(MessengerIntegrations integration);

/// Every accepted extension in one list, image's first: the file picker's filter.
QStringList allAllowedExtensions(MessengerIntegrations integration);

/// The translated title of the file picker, with the limits filled in.
QString pickerTitle(MessengerIntegrations integration);

/// The broad extension sets (telegram, viber, chat).
const AllowedExtensions &broadExtensions();

} // namespace MessengerIntegrationsRules

/// True when `name` equals, exactly, the name of one SMS provider.
bool isSmsServiceName(QStringView name);

} // namespace qv

QV_ENUM_NAMES(MessengerIntegrations, "telegram", "viber", "messenger", "chat", "sms", "unknown")
QV_ENUM_NAMES(IntegrationThatSupportSMSMessage, "telnyx", "peoplefone", "didww", "turbosms")
