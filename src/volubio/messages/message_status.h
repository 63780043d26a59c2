#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qv {

/// The delivery state a bubble shows beside the time of an own message.
namespace MessageStatus {
Q_NAMESPACE
QML_ELEMENT
enum Value { None, Sending, Sent, Read, Failed };
Q_ENUM_NS(Value)
} // namespace MessageStatus

} // namespace qv
