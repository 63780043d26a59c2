/*
 * Turns a type text into its media kind, with file as fallback.
 */
#include "models/messenger/media_type.h"

namespace qv {

MediaType mediaTypeFromKindText(QStringView text)
{
    return enumFromName<MediaType>(text.toString()).value_or(MediaType::file);
}

} // namespace qv
