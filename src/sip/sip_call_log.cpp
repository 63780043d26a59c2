/*
 * Writes call failures to the program log while it records, and otherwise as a console warning,
 * masked because that path bypasses the log.
 */
#include "sip/sip_call_log.h"

#include "app/log_areas.h"

namespace qv {

void logCallTrouble(const LogWho &who, const QString &message, const LogError &error)
{
    if (log.isWriting()) {
        log.w(who, message, error);
        return;
    }
    QString line = AppLogs::formatMessage(who, message);
    if (!error.isEmpty())
        line += QStringLiteral(": ") + error.text;
    qCWarning(logCategoryOfFile(__FILE__)).noquote() << AppLogs::maskSecrets(line);
}

} // namespace qv
