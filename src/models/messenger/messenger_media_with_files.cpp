/*
 * Turns stored media and file records into JSON, and builds their log text from that same JSON, so
 * a key added to a toJson also appears in the log. Empty optionals are written as null, which
 * keeps the set of keys constant.
 */
#include "models/messenger/messenger_media_with_files.h"

#include <QStringList>

namespace qv {

namespace {

Json dateJson(const std::optional<QDateTime> &date)
{
    if (!date)
        return nullptr;
    // Milliseconds since the epoch carry no time zone: one second after it is 1000 whatever zone
    // the date is held in.
    return Json(date->toMSecsSinceEpoch());
}

template<class T> Json optionalJson(const std::optional<T> &value)
{
    if (!value)
        return nullptr;
    // The choice is made at compile time, so the QString conversion is not compiled for other
    // types.
    if constexpr (std::is_same_v<T, QString>)
        return toStdString(*value);
    else
        return *value;
}

QString jsonText(const Json &value)
{
    // Strings are taken directly because dump would put quotes around them; null becomes "null".
    return value.is_string() ? toQString(value.get<std::string>()) : toQString(value.dump());
}

// Fields a = 1 and b = null under the name X give "X(a: 1, b: null)".
QString describe(const char *className, const Json &fields)
{
    QStringList parts;
    for (const auto &item : fields.items())
        parts << toQString(item.key()) + QStringLiteral(": ") + jsonText(item.value());
    return QString::fromLatin1(className) + u'(' + parts.join(QStringLiteral(", ")) + u')';
}

} // namespace

Json MessengerMediaData::toJson() const
{
    Json json = Json::object();
    json["id"] = optionalJson(id);
    json["mediaId"] = toStdString(mediaId);
    json["userId"] = toStdString(userId);
    json["dialogId"] = toStdString(dialogId);
    json["messageId"] = optionalJson(messageId);
    json["type"] = toStdString(type);
    json["downloadStatus"] = optionalJson(downloadStatus);
    json["createdAt"] = dateJson(createdAt);
    json["updatedAt"] = dateJson(updatedAt);
    return json;
}

QString MessengerMediaData::toString() const
{
    return describe("MessengerMediaData", toJson());
}

Json MediaFileRow::toJson() const
{
    Json json = Json::object();
    json["id"] = optionalJson(id);
    json["messengerMediaId"] = messengerMediaId;
    json["name"] = toStdString(name);
    json["filePath"] = optionalJson(filePath);
    json["taskId"] = toStdString(taskId);
    json["createdAt"] = dateJson(createdAt);
    json["updatedAt"] = dateJson(updatedAt);
    return json;
}

QString MediaFileRow::toString(const char *className) const
{
    return describe(className, toJson());
}

} // namespace qv
