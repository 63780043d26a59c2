#pragma once

#include "models/enum_names_macro.h"
#include "models/json.h"
#include "models/messenger/media_type.h"

#include <QString>
#include <utility>

namespace qv {

class MessengerWSSMediaUploaded;

/// A MIME type as the chat reads it: the media kind of the main type and the subtype.
struct MimeType
{
    MediaType kind = MediaType::file;
    QString subtype = QStringLiteral("null");
    bool operator==(const MimeType &) const = default;
    /// "kind/subtype" with the kind's value name.
    QString toString() const;
};

/**
 * @brief One attachment of a chat message as the service describes it.
 *
 * `status`: 1 uploaded and available, 0 still processing, -3 cancelled, any other value
 * an error.
 */
class MessengerDialogMedia
{
public:
    struct Fields
    {
        QString id;
        QString fileName;
        QString fileType = QStringLiteral("file");
        MimeType mimeType;
        qint64 size = 0;
        qint64 status = 0;
        bool thumbnail = false;
        bool operator==(const Fields &) const = default;
    };

    MessengerDialogMedia() = default;
    explicit MessengerDialogMedia(Fields fields)
        : m(std::move(fields))
    { }

    /// Reads one attachment object; throws JsonReadError.
    static MessengerDialogMedia fromMap(const Json &json);
    /// The attachment as an uploaded-event describes it (status 1).
    static MessengerDialogMedia fromMediaEvent(const MessengerWSSMediaUploaded &uploaded);
    /// Splits "kind/subtype"; a text without "/" gives (file, "null") and logs an error.
    static MimeType parseMimeType(const QString &text);

    Json toJson() const;

    const QString &id() const { return m.id; }
    const QString &fileName() const { return m.fileName; }
    const QString &fileType() const { return m.fileType; }
    const MimeType &mimeType() const { return m.mimeType; }
    qint64 size() const { return m.size; }
    qint64 status() const { return m.status; }
    bool thumbnail() const { return m.thumbnail; }
    const Fields &fields() const { return m; }

    /// "MessengerDialogChatMedia(id: ..., fileName: ..., ...)" for logs.
    QString toString() const;

    bool operator==(const MessengerDialogMedia &) const = default;

private:
    Fields m;
};

} // namespace qv
