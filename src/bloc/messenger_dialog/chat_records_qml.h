#pragma once

// The chat view's records as QML value types (the records live with the other models).

#include "models/messenger/chat_records.h"

#include <QtQml/qqml.h>

namespace qv {

struct ChatUserForeign
{
    Q_GADGET
    QML_FOREIGN(qv::ChatUser)
    QML_VALUE_TYPE(chatUser)
};

struct ChatMediaForeign
{
    Q_GADGET
    QML_FOREIGN(qv::ChatMedia)
    QML_VALUE_TYPE(chatMedia)
};

struct ChatMessageForeign
{
    Q_GADGET
    QML_FOREIGN(qv::ChatMessage)
    QML_VALUE_TYPE(chatMessage)
};

namespace ChatMediaEnums {
Q_NAMESPACE
QML_NAMED_ELEMENT(ChatMedia)
QML_NAMESPACE_EXTENDED(qv::ChatMedia)
} // namespace ChatMediaEnums

} // namespace qv
