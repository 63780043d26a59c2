/*
 * Builds attachment values from the service's JSON or from an uploaded event, and writes them back
 * as JSON or log text. Both ways in share parseMimeType. File names are held decoded and
 * percent-encoded again on output.
 */
#include "models/messenger/messenger_dialog_media.h"

#include "models/json_reader_extension.h"
#include "models/messenger/messenger_wss_events.h"
#include "services/helpers/log_sink.h"
#include "services/helpers/uri_helper.h"

#include <QUrl>

namespace qv {

QString MimeType::toString() const
{
    return enumName(kind) + u'/' + subtype;
}

MimeType MessengerDialogMedia::parseMimeType(const QString &text)
{
    const QStringList parts = text.split(u'/');
    if (parts.size() < 2) {
        LogSink::e("MessengerDialogChatMedia", QStringLiteral("_parseMimeType"),
            QStringLiteral("Invalid MIME type: ") + text);
        return {};
    }
    // Parts after the second are ignored: "a/b/c" gives the kind for "a" and the subtype "b".
    return { mediaTypeFromKindText(parts.at(0)), parts.at(1) };
}

MessengerDialogMedia MessengerDialogMedia::fromMap(const Json &json)
{
    const JsonReader r(json, QStringLiteral("MessengerDialogMedia"));
    Fields f;
    f.id = r.optString("id");
    const QString rawName = r.optString("file_name");
    f.fileName = UriHelper::safeDecodeUri(rawName);
    f.fileType = r.optString("file_type", QStringLiteral("file"));
    // A GIF sent as a plain file is shown as an image. A missing file_type has already become
    // "file", so "Cat.GIF" without a type also ends up as "image"; any other given type is kept.
    if (f.fileType == u"file" && rawName.toLower().endsWith(QLatin1String(".gif")))
        f.fileType = QStringLiteral("image");
    // The default contains a slash, so a missing mime_type gives the subtype "null" without an
    // error in the log.
    f.mimeType = parseMimeType(r.optString("mime_type", QStringLiteral("file/null")));
    f.size = optWholeNumber(r, "size");
    f.status = optWholeNumber(r, "status");
    f.thumbnail = r.optBool("thumbnail");
    return MessengerDialogMedia(std::move(f));
}

MessengerDialogMedia MessengerDialogMedia::fromMediaEvent(const MessengerWSSMediaUploaded &uploaded)
{
    Fields f;
    f.id = uploaded.id();
    f.fileName = uploaded.fileName();
    f.fileType = uploaded.type();
    f.mimeType = parseMimeType(uploaded.mimeType());
    f.size = uploaded.size();
    // Status 1 marks the attachment as final, so MessengerDialogChat will not replace it on a
    // later event.
    f.status = 1;
    f.thumbnail = uploaded.thumbnail();
    return MessengerDialogMedia(std::move(f));
}

Json MessengerDialogMedia::toJson() const
{
    return Json {
        { "id", toStdString(m.id) },
        { "file_name", toStdString(QString::fromUtf8(QUrl::toPercentEncoding(m.fileName))) },
        { "file_type", toStdString(m.fileType) },
        { "mime_type", toStdString(m.mimeType.toString()) },
        { "size", m.size },
        { "status", m.status },
        { "thumbnail", m.thumbnail },
    };
}

QString MessengerDialogMedia::toString() const
{
    return QStringLiteral("MessengerDialogChatMedia(id: %1, fileName: %2, fileType: %3, mimeType: %4, size: "
                          "%5, status: %6, thumbnail: %7)")
        .arg(m.id, m.fileName, m.fileType, m.mimeType.toString(), QString::number(m.size),
            QString::number(m.status), m.thumbnail ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace qv
