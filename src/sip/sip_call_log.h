#pragma once

#include "app/app_logs.h"

namespace qv {

/**
 * @brief Writes why a call was refused or failed where it is found at every debug level.
 *
 * The program's log writes nothing at the debug level none, and a supporter then had only
 * the agent's "The call action could not be completed" to go on. These lines go to the log
 * while it writes, and otherwise to the console as warnings of the "qv.sip" area, which Qt
 * shows by default. Secrets are masked either way.
 */
void logCallTrouble(const LogWho &who, const QString &message, const LogError &error = {});

} // namespace qv
