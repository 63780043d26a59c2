#pragma once

#include "models/enum_names_macro.h"

namespace qv {

/// The media kind of an attachment in the chat view; the value names are the texts
/// stored in a media row's type.
enum class MediaType { image, video, audio, text, file };

/// The kind of a MIME main type or a stored type text: "image", "video", "audio",
/// "text" give those kinds, anything else gives file.
MediaType mediaTypeFromKindText(QStringView text);

} // namespace qv

QV_ENUM_NAMES(MediaType, "image", "video", "audio", "text", "file")
