/*
 * Passes each call straight to StrHelper and keeps no state, so the text rules live there alone.
 */
#include "ui/text/str_helper_qml.h"

#include "services/helpers/str_helper.h"

namespace qv {

QString StrHelperQml::getInitials(const QString &text) const
{
    return StrHelper::getInitials(text);
}

QString StrHelperQml::ellipsis(int maxLength, const QString &text) const
{
    return StrHelper::ellipsis(maxLength, text);
}

} // namespace qv
