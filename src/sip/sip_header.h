#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace qv {

/// One header as it appears in a message: name as written, raw value (no folding, trimmed).
using SipHeader = QPair<QByteArray, QByteArray>;
using SipHeaderList = QList<SipHeader>;

} // namespace qv
