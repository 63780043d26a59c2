#pragma once

#include "volubio/messages/chat_media_item.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qv {

/// Builds the message view's values from QML (previews, tests, the control gallery).
class MessageParts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static qv::ChatMediaItem media(const QVariantMap &fields)
    {
        return ChatMediaItem::fromMap(fields);
    }
};

} // namespace qv
