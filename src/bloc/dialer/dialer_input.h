#pragma once

#include "bloc/dialer/dialer_state.h"

#include <QString>

namespace qv {

/// The rules of the dial pad's number field.
namespace DialerInput {

/// The filter of text entered through the keyboard (typing, pasting, deleting): brackets and
/// blanks go; a number starting with "+" keeps "+" and digits; with "*" digits, "*", "+"
/// remain; otherwise "_", Latin letters and digits (a SIP login). The caret keeps its
/// distance from the end. Text that the pad's keys append is not filtered.
DialerTypedText filterTyped(const QString &oldText, const QString &newText, int caretFromEnd);
/// A full international number: "+" and 2 to 15 digits, not starting with 0.
bool isFullNumber(const QString &text);
/// The one DTMF character typed when `newText` is `oldText` with one character more at its
/// end ("" otherwise): a desk phone sends each key of a running call.
QString typedTone(const QString &oldText, const QString &newText);

} // namespace DialerInput

} // namespace qv
