#pragma once

#include "models/translatable_error.h"

#include <QHash>
#include <QString>

#include <exception>
#include <optional>

namespace qv {

/**
 * @brief The texts with which the service refuses an SMS, each with the text to show instead.
 */
class ErrorMapper
{
public:
    struct Entry
    {
        QString text; ///< English translation key
        bool showSupportLink = false;
    };

    /// The fixed map, built on first use (exact, case-sensitive keys).
    static const QHash<QString, Entry> &errorMap();

    /// The error to show for a caught failure: the map's entry for its message, or the
    /// message itself (an ApiException's message, any other error's text) without a link.
    static TranslatableError getErrorByException(const std::exception_ptr &error);
};

} // namespace qv
