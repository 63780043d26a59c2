// The messenger's media storage: the multipart receiver of the upload addresses that
// "getMediaUploadUrl" hands out (and of re-uploads), and the signed downloads of attachment
// files, streamed, with ranges. For tests, an attachment can be registered with a size, a
// slow pace, a number of cut-off answers or refusals; uploads and downloads are logged.
#include "body_stream.h"
#include "demo_data_messenger.h"
#include "service.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace ls {

namespace {

// Keeps files in memory and serves them over HTTP: uploads arrive as multipart forms, downloads
// leave as streams that may start at an offset. The handlers share one MediaStorage, whose
// registered and uploaded items take precedence over the demo files collected at start. A download
// passes lookup, signature, planned refusal and range checks before its stream is made, and the
// outcome goes into the downloads log. Control routes register files with planned failures and
// read the logs back; a reset returns to the demo state.
const QString kUploadPrefix = QStringLiteral("/storage/upload/");
const QString kReuploadPrefix = QStringLiteral("/media/upload/");
const QString kFilePrefix = QStringLiteral("/storage/file/");
constexpr qint64 kDefaultMaxUpload = 16LL * 1024 * 1024;
constexpr int kBlock = 64 * 1024;

/// One attachment the storage can send.
struct MediaItem
{
    std::string messageId;
    qint64 size = 0;
    QByteArray content; ///< an uploaded file's bytes; empty: made from the id
    int chunkBytes = 256 * 1024;
    int chunkDelayMs = 0;
    // -1 means no cut-off; download needs both this at 0 or more and failTimes above 0 to cut an
    // answer.
    qint64 failAfterBytes = -1;
    int failTimes = 0; ///< how many of the next answers are cut off after failAfterBytes
    int httpStatus = 0;
    int statusTimes = 0; ///< how many of the next answers are refused with httpStatus
    bool lengthUnannounced = false; ///< answers name no length (the body ends with the connection)
    std::shared_ptr<QByteArray> block; ///< the repeating pattern of made-up content
};

struct MediaStorage
{
    std::map<std::string, MediaItem> items;
    std::map<std::string, MediaItem> demoItems;
    Json uploads = Json::array();
    Json downloads = Json::array();
    qint64 maxUploadBytes = kDefaultMaxUpload;
};

Json errorBody(const std::string &description)
{
    return Json { { "error", { { "description", description } } } };
}

// The pattern depends on the id alone, so a made-up file has the same bytes in each run and a
// repeated download can be compared with an earlier one.
std::shared_ptr<QByteArray> patternOf(const std::string &mediaId)
{
    const QByteArray seed
        = QCryptographicHash::hash(QByteArray::fromStdString(mediaId), QCryptographicHash::Sha256);
    auto block = std::make_shared<QByteArray>(kBlock, Qt::Uninitialized);
    // The 32 seed bytes and i * 131 repeat every 256 bytes; mixing in i >> 8 makes the 256-byte
    // rows of a block differ.
    for (int i = 0; i < kBlock; ++i)
        (*block)[i] = char(quint8(seed[i % seed.size()]) ^ quint8(i * 131) ^ quint8(i >> 8));
    return block;
}

/// Bytes [offset, offset + size) of an item's content. Made-up content repeats a block, each
/// block turned by a few bytes against the one before, so that a misplaced range shows.
QByteArray contentSlice(const MediaItem &item, qint64 offset, qint64 size)
{
    if (!item.content.isEmpty())
        return item.content.mid(offset, size);
    QByteArray out(size, Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const qint64 at = offset + done;
        // Block number times 7 turns the pattern. At offset 65536 inBlock is 0 and source 7, so
        // the first piece has at most 65529 bytes; the next starts at source 0 and covers the last
        // 7 bytes of that block.
        const qint64 inBlock = at % kBlock;
        const qint64 source = (inBlock + (at / kBlock) * 7) % kBlock;
        // Stops at whichever comes first: the end of the request, of the block (where the turn
        // changes) or of the pattern (where memcpy would read past it).
        const qint64 piece = std::min({ size - done, kBlock - inBlock, kBlock - source });
        std::memcpy(out.data() + done, item.block->constData() + source, size_t(piece));
        done += piece;
    }
    return out;
}

QByteArray sha256Of(const MediaItem &item)
{
    // Hashes in steps of 1 MiB so that a large made-up file need not be held whole in memory. A
    // size of 0 gives the hash of empty input.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (qint64 at = 0; at < item.size; at += 1 << 20)
        hash.addData(contentSlice(item, at, std::min<qint64>(1 << 20, item.size - at)));
    return hash.result().toHex();
}

/// The expected "qv-media-hash": SHA-256 of the MD5 of "mediaId:day:messageId", both hex.
QByteArray expectedHash(const std::string &mediaId, qint64 day, const std::string &messageId)
{
    const QByteArray text = QByteArray::fromStdString(mediaId + ":" + std::to_string(day) + ":" + messageId);
    const QByteArray md5 = QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
    return QCryptographicHash::hash(md5, QCryptographicHash::Sha256).toHex();
}

// Checks two headers: the hash, bound to the file, its message and a UTC day, and the timestamp,
// compared with the clock on its own. A missing header fails its check.
bool signatureValid(const HttpRequest &request, const std::string &mediaId, const std::string &messageId)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Midnight UTC in seconds, not a day count: for now = 1000000 the remainder is 49600 and today
    // is 950400.
    const qint64 today = now - now % 86400;
    const QByteArray hash = request.header("qv-media-hash");
    // The day that began at 00:00 UTC, or the one before for a request signed at midnight.
    if (hash != expectedHash(mediaId, today, messageId)
        && hash != expectedHash(mediaId, today - 86400, messageId))
        return false;
    bool ok = false;
    const qint64 timestamp = request.header("qv-timestamp").toLongLong(&ok);
    return ok && std::llabs(now - timestamp) <= 600;
}

/// The demo photo as a JPEG of exactly `size` bytes (the size its message announces): the
/// picture, with a comment segment after its start marker taking up the difference. Empty when
/// the picture does not fit.
QByteArray demoPhoto(qint64 size)
{
    static const QByteArray picture = [] {
        QFile file(QStringLiteral(":/demo/demo_photo.jpg"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // The 4 bytes are the comment marker and its length field. That field is 16 bits wide and
    // counts itself, so the filler ends at 65533: 65533 + 2 = 65535.
    const qint64 filler = size - picture.size() - 4;
    if (picture.size() < 2 || filler < 0 || filler > 65533)
        return {};
    QByteArray photo = picture.left(2); // the start-of-image marker
    photo += char(0xFF);
    photo += char(0xFE);
    // The length goes high byte first: a filler of 1000 is written as 1002, bytes 0x03 and 0xEA.
    photo += char((filler + 2) >> 8);
    photo += char((filler + 2) & 0xFF);
    photo += QByteArray(filler, ' ');
    photo += picture.mid(2);
    return photo;
}

// Builds an entry for each media file in the four demo dialogues. Entries are assigned by id, so
// running it again on reset overwrites them instead of adding doubles.
void collectDemoItems(MediaStorage &storage)
{
    for (const char *dialogId : { "d-1001", "d-1002", "d-1003", "d-1004" }) {
        for (const Json &message : demo::dialogHistory(dialogId)) {
            if (!message.contains("media") || !message["media"].is_array())
                continue;
            for (const Json &media : message["media"]) {
                MediaItem item;
                item.messageId = message["message_id"].get<std::string>();
                item.size = qint64(media["size"].get<double>());
                // Photos are pictures (the chat shows them); other files are made-up bytes.
                if (media.value("file_type", std::string()) == "image")
                    item.content = demoPhoto(item.size);
                // Set for photos as well: demoPhoto returns nothing when the picture does not fit,
                // and contentSlice then reads this pattern.
                item.block = patternOf(media["id"].get<std::string>());
                storage.demoItems[media["id"].get<std::string>()] = item;
            }
        }
    }
}

// Looks in items first, so a registered or uploaded file hides a demo file with the same id until
// a reset. The pointer leads into the map, which lets download count down planned failures in
// place; it must not be kept across a reset.
MediaItem *findItem(MediaStorage &storage, const std::string &mediaId)
{
    auto it = storage.items.find(mediaId);
    if (it != storage.items.end())
        return &it->second;
    auto demo = storage.demoItems.find(mediaId);
    return demo == storage.demoItems.end() ? nullptr : &demo->second;
}

/// "bytes=N-" -> N; -1 without a range, -2 for a range this storage does not serve.
qint64 rangeStart(const QByteArray &header)
{
    if (header.isEmpty())
        return -1;
    static const QRegularExpression open(QStringLiteral("^bytes=(\\d+)-$"));
    // "bytes=500-" gives 500, while "bytes=0-99" or a list of ranges gives -2.
    const auto match = open.match(QString::fromLatin1(header.trimmed()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -2;
}

// Runs its checks in a fixed order: the file must be found before its messageId can be used for
// the signature, and a planned refusal is used up by a rightly signed request alone. Each way out
// adds an entry to the downloads log.
HttpResponse download(MediaStorage &storage, const HttpRequest &request)
{
    const std::string mediaId = request.path.mid(kFilePrefix.size()).toStdString();
    MediaItem *item = findItem(storage, mediaId);
    const qint64 start = rangeStart(request.header("range"));
    Json entry { { "mediaId", mediaId }, { "range", request.header("range").toStdString() },
        { "ifRange", request.header("if-range").toStdString() } };
    if (!item) {
        entry["status"] = 404;
        storage.downloads.push_back(entry);
        return HttpResponse::json(errorBody("Media not found"), 404);
    }
    const bool signedRight = signatureValid(request, mediaId, item->messageId);
    entry["signed"] = signedRight;
    if (!signedRight) {
        entry["status"] = 403;
        storage.downloads.push_back(entry);
        return HttpResponse::json(errorBody("Media hash mismatch"), 403);
    }
    if (item->statusTimes > 0) {
        --item->statusTimes;
        entry["status"] = item->httpStatus;
        storage.downloads.push_back(entry);
        return HttpResponse::json(errorBody("Refused for the test"), item->httpStatus);
    }
    const QByteArray etag
        = '"' + QByteArray::fromStdString(mediaId) + '-' + QByteArray::number(item->size) + '"';
    const QByteArray ifRange = request.header("if-range");
    // An If-Range that names another tag turns the request into a full download from byte 0 with
    // status 200, so pieces with different tags are not joined.
    const bool partial = start >= 0 && (ifRange.isEmpty() || ifRange == etag);
    // For a file of 1000 bytes a start of 999 still sends the last byte, while 1000 gets 416. An
    // unsupported range is refused whatever If-Range says.
    if (start == -2 || (partial && start >= item->size && item->size > 0)) {
        entry["status"] = 416;
        storage.downloads.push_back(entry);
        return HttpResponse::json(errorBody("Range not satisfiable"), 416);
    }
    const qint64 from = partial ? start : 0;
    HttpResponse response;
    response.status = partial ? 206 : 200;
    response.contentType = "application/octet-stream";
    response.headers.append(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));
    response.headers.append(qMakePair(QByteArray("ETag"), etag));
    // The last byte is named inclusively: size 1000 from 400 gives "bytes 400-999/1000", and the
    // stream's length is 600.
    if (partial) {
        response.headers.append(qMakePair(QByteArray("Content-Range"),
            "bytes " + QByteArray::number(from) + '-' + QByteArray::number(item->size - 1) + '/'
                + QByteArray::number(item->size)));
    }
    auto stream = std::make_shared<BodyStream>();
    stream->length = item->size - from;
    // The reader keeps its own copy, so a re-upload, a new registration or a reset during the
    // transfer cannot change or free what it reads; the copied QByteArray and block share their
    // data.
    const MediaItem source = *item;
    stream->read
        = [source, from](qint64 offset, qint64 max) { return contentSlice(source, from + offset, max); };
    stream->chunkBytes = std::max(1, item->chunkBytes);
    stream->chunkDelayMs = item->chunkDelayMs;
    stream->unannounced = item->lengthUnannounced;
    // A cut-off is spent when the answer is set up. With failTimes 2, two answers break after
    // failAfterBytes and the third runs to its end.
    if (item->failTimes > 0 && item->failAfterBytes >= 0) {
        --item->failTimes;
        stream->dropAfterBytes = item->failAfterBytes;
    }
    response.stream = stream;
    entry["status"] = response.status;
    entry["from"] = from;
    storage.downloads.push_back(entry);
    return response;
}

/// One part of a multipart form.
struct FormPart
{
    QByteArray name;
    QByteArray fileName;
    QByteArray contentType;
    QByteArray body;
};

// Finds key="value" and returns the text up to the next quote, or nothing. The leading "; "
// matters: filename=" ends in name=", so without it a search for name could hit the file name.
QByteArray dispositionValue(const QByteArray &disposition, const QByteArray &key)
{
    const QByteArray marker = key + "=\"";
    qsizetype at = disposition.indexOf("; " + marker);
    if (at < 0)
        return {};
    at += marker.size() + 2;
    const qsizetype end = disposition.indexOf('"', at);
    return end < 0 ? QByteArray() : disposition.mid(at, end - at);
}

// Walks the body from delimiter to delimiter. A type other than multipart/form-data gives no
// parts; a body that breaks off keeps the parts completed before the break.
std::vector<FormPart> parseMultipart(const HttpRequest &request)
{
    std::vector<FormPart> parts;
    const QByteArray type = request.header("content-type");
    const qsizetype at = type.indexOf("boundary=");
    if (!type.startsWith("multipart/form-data") || at < 0)
        return parts;
    QByteArray boundary = type.mid(at + 9).trimmed();
    if (boundary.startsWith('"') && boundary.endsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    const QByteArray &body = request.body;
    qsizetype position = body.indexOf(delimiter);
    while (position >= 0) {
        position += delimiter.size();
        if (body.mid(position, 2) == "--")
            break;
        position += 2; // CRLF
        const qsizetype headEnd = body.indexOf("\r\n\r\n", position);
        if (headEnd < 0)
            break;
        // The line break before a delimiter belongs to the delimiter, so it is searched together
        // with it and stays out of the part's bytes; a break inside the file is kept.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headEnd + 4);
        if (next < 0)
            break;
        FormPart part;
        for (const QByteArray &line : body.mid(position, headEnd - position).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.toLower().startsWith("content-disposition:")) {
                part.name = dispositionValue(trimmed, "name");
                part.fileName = dispositionValue(trimmed, "filename");
            } else if (trimmed.toLower().startsWith("content-type:")) {
                part.contentType = trimmed.mid(13).trimmed();
            }
        }
        part.body = body.mid(headEnd + 4, next - headEnd - 4);
        parts.push_back(std::move(part));
        // Skips just the line break, so position stands on the delimiter again, as at the start of
        // the loop.
        position = next + 2;
    }
    return parts;
}

// Serves new uploads and re-uploads, the latter with an empty dialogId. The file is stored after
// the size and type checks pass, and the service is told last, when a download can already find
// it.
HttpResponse upload(Service &service, MediaStorage &storage, const HttpRequest &request,
    const QString &dialogId, const QString &mediaId)
{
    const std::vector<FormPart> parts = parseMultipart(request);
    const FormPart *file = nullptr;
    for (const FormPart &part : parts) {
        if (part.name == "file" && !file)
            file = &part;
    }
    Json entry { { "path", request.path.toStdString() }, { "dialogId", dialogId.toStdString() },
        { "mediaId", mediaId.toStdString() }, { "parts", parts.size() } };
    if (!file || mediaId.isEmpty()) {
        entry["status"] = 400;
        storage.uploads.push_back(entry);
        return HttpResponse::json(errorBody("No file part"), 400);
    }
    QByteArray fileName = file->fileName;
    // Form senders escape quotes and line breaks in file names this way; dispositionValue stops at
    // the first quote, so the escapes are undone after it: a%22b.png becomes a"b.png.
    fileName.replace("%22", "\"").replace("%0D", "\r").replace("%0A", "\n");
    entry["fileName"] = QString::fromUtf8(fileName).toStdString();
    entry["contentType"] = file->contentType.toStdString();
    entry["size"] = file->body.size();
    entry["sha256"] = QCryptographicHash::hash(file->body, QCryptographicHash::Sha256).toHex().toStdString();
    if (file->body.size() > storage.maxUploadBytes) {
        entry["status"] = 413;
        storage.uploads.push_back(entry);
        return HttpResponse::json(errorBody("Uploaded file is too big"), 413);
    }
    if (fileName.toLower().endsWith(".exe")) {
        entry["status"] = 415;
        storage.uploads.push_back(entry);
        return HttpResponse::json(errorBody("Unsupported media extension error"), 415);
    }
    entry["status"] = 200;
    storage.uploads.push_back(entry);
    MediaItem item;
    item.size = file->body.size();
    item.content = file->body;
    // Replaces the whole entry, so planned failures registered under this id go with it.
    storage.items[mediaId.toStdString()] = item;
    // A re-upload replaces a file already shown; a new one is a message of the dialogue.
    if (!dialogId.isEmpty())
        service.uploaded({ dialogId.toStdString(), mediaId.toStdString(),
            QString::fromUtf8(fileName).toStdString(), file->contentType.toStdString(), file->body.size() });
    return HttpResponse::json(Json { { "status", "ok" }, { "mediaId", mediaId.toStdString() } });
}

// An empty body counts as an empty object; malformed JSON throws, which the control wrapper turns
// into a 400.
Json bodyOf(const HttpRequest &request)
{
    return request.body.isEmpty() ? Json::object() : Json::parse(request.body.toStdString());
}

} // namespace

void registerMediaArea(Service &service)
{
    auto storage = std::make_shared<MediaStorage>();
    collectDemoItems(*storage);
    service.addResetHook([storage] {
        storage->items.clear();
        storage->uploads = Json::array();
        storage->downloads = Json::array();
        storage->maxUploadBytes = kDefaultMaxUpload;
        collectDemoItems(*storage);
    });

    // Bodies are files: the request log (JSON text) keeps none of them; the storage's own
    // logs below say what came.
    service.addRestRoute(
        "POST", kUploadPrefix,
        [&service, storage](const HttpRequest &request) {
            // Expects dialogue id and upload id, the two parts getMediaUploadUrl puts into the
            // address: "d-1001/abc" has two segments, "d-1001/abc/" has three and gets 404.
            const QStringList segments = request.path.mid(kUploadPrefix.size()).split(u'/');
            if (segments.size() != 2)
                return HttpResponse::json(errorBody("Unknown upload address"), 404);
            return upload(service, *storage, request, segments[0], segments[1]);
        },
        false);
    service.addRestRoute(
        "POST", kReuploadPrefix,
        [&service, storage](const HttpRequest &request) {
            const QString mediaId = request.path.mid(kReuploadPrefix.size());
            if (mediaId.contains(u'/'))
                return HttpResponse::json(errorBody("Unknown upload address"), 404);
            return upload(service, *storage, request, QString(), mediaId);
        },
        false);
    service.addRestRoute(
        "GET", kFilePrefix, [storage](const HttpRequest &request) { return download(*storage, request); },
        false);

    // Wraps a test route so that an exception from its handler, such as a missing field or wrong
    // type in the JSON, comes back as a 400 with the message.
    auto control = [&service](const QByteArray &method, const QString &path, Service::RestHandler handler) {
        service.addRestRoute(
            method, path,
            [handler](const HttpRequest &request) {
                try {
                    return handler(request);
                } catch (const std::exception &e) {
                    return HttpResponse::json(Json { { "error", e.what() } }, 400);
                }
            },
            false);
    };
    // {"id", "messageId", "size", "chunkBytes"?, "chunkDelayMs"?, "failAfterBytes"?, "failTimes"?,
    //  "httpStatus"?, "statusTimes"?, "lengthUnannounced"?}; {"maxUploadBytes"} alone sets the
    //  upload limit.
    control("POST", QStringLiteral("/control/media/register"), [storage](const HttpRequest &request) {
        const Json json = bodyOf(request);
        // Applied before the id is looked at, so one request can set the limit and register a
        // file.
        if (json.contains("maxUploadBytes"))
            storage->maxUploadBytes = json["maxUploadBytes"].get<qint64>();
        if (!json.contains("id"))
            return HttpResponse::json(Json { { "ok", true } });
        const std::string id = json.at("id").get<std::string>();
        MediaItem item;
        item.messageId = json.value("messageId", std::string());
        item.size = json.value("size", qint64(0));
        item.chunkBytes = json.value("chunkBytes", 256 * 1024);
        item.chunkDelayMs = json.value("chunkDelayMs", 0);
        item.failAfterBytes = json.value("failAfterBytes", qint64(-1));
        item.failTimes = json.value("failTimes", 0);
        item.httpStatus = json.value("httpStatus", 0);
        item.statusTimes = json.value("statusTimes", 0);
        item.lengthUnannounced = json.value("lengthUnannounced", false);
        item.block = patternOf(id);
        // Registering an id again starts it afresh: left-out fields take their defaults and
        // earlier countdowns are lost.
        storage->items[id] = item;
        return HttpResponse::json(Json { { "ok", true } });
    });
    control("GET", QStringLiteral("/control/media/uploads"),
        [storage](const HttpRequest &) { return HttpResponse::json(storage->uploads); });
    control("GET", QStringLiteral("/control/media/downloads"),
        [storage](const HttpRequest &) { return HttpResponse::json(storage->downloads); });
    // ?id=...: {"size", "sha256"} of the content the storage sends for that attachment.
    control("GET", QStringLiteral("/control/media/item"), [storage](const HttpRequest &request) {
        // Hashed through contentSlice, the source of downloads too, so a test can compare a
        // received file with it.
        MediaItem *item
            = findItem(*storage, request.query.queryItemValue(QStringLiteral("id")).toStdString());
        if (!item)
            return HttpResponse::json(errorBody("Media not found"), 404);
        return HttpResponse::json(Json { { "size", item->size }, { "messageId", item->messageId },
            { "sha256", sha256Of(*item).toStdString() } });
    });
}

} // namespace ls
