#pragma once

#include "bloc/voip/call_list.h"

#include <QString>

namespace qv {

class SipCall;

/// The text without control and formatting characters (far-end display names and header
/// values may carry them, and they must reach no notification, state or log line).
/// `keepLineBreaks` keeps line feeds and tabs (multi-line texts).
QString withoutControlCharacters(const QString &text, bool keepLineBreaks = false);

/// The id of a call: the first "X-Uniqueid" header of its INVITE, else its SIP Call-ID,
/// else a number unique among the listed calls.
QString callIdOf(const SipCall &call, const CallList &listed);

/// The number of a call: the listed call's number, else the far end's user part, else its
/// display name, else the translated "Unknown".
QString callNumberOf(const SipCall &call, const QString &id, const CallList &listed);

} // namespace qv
