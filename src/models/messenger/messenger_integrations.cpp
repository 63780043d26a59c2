/*
 * Answers which attachments a channel accepts and how large they may be, from fixed tables. A
 * service name is first turned into a channel kind, which then selects a row of limits and a set
 * of extensions. The picker title combines a translated text with the readable limits. Channels
 * without attachments get zero limits and an empty extension set instead of an error.
 */
#include "models/messenger/messenger_integrations.h"

#include <QCoreApplication>

namespace qv::MessengerIntegrationsRules {

namespace {

constexpr qint64 MB = 1048576;

/// Limits in MB per column: image, video, audio, file.
struct Limits
{
    qint64 image = 0;
    qint64 video = 0;
    qint64 audio = 0;
    qint64 file = 0;
};

// The braces follow the field order image, video, audio, file, so viber allows 1 MB images, 26 MB
// videos and 49 MB for the other two. A kind without a case of its own ends with all zeros.
Limits limitsOf(MessengerIntegrations integration)
{
    switch (integration) {
    case MessengerIntegrations::telegram:
    case MessengerIntegrations::chat:
        return { 5, 20, 20, 20 };
    case MessengerIntegrations::viber:
        return { 1, 26, 49, 49 };
    case MessengerIntegrations::messenger:
        return { 8, 25, 25, 25 };
    case MessengerIntegrations::sms:
    case MessengerIntegrations::unknown:
        break;
    }
    return {};
}

// Words must be parted by exactly one blank: QString::split keeps empty parts, so a double blank
// would add an empty extension.
QStringList split(const char *list)
{
    return QString::fromLatin1(list).split(u' ');
}

// Compared with the broad sets, this leaves out ico, svg, psd, ac3, wma, the OpenDocument types
// and the archives; the video lists are the same. The set is built on first use and lives until
// the program ends, so the returned reference stays valid.
const AllowedExtensions &narrowExtensions()
{
    static const AllowedExtensions sets {
        { MediaType::image, split("jpg jpeg png gif tiff webp heic") },
        { MediaType::audio, split("aac mp3 oga ogg wav flac m4a aiff") },
        { MediaType::video, split("avi mpg mpeg mp4 3gp mov mkv m4v") },
        { MediaType::file, split("pdf xls xlsx doc docx dot dotx ppt pptx rtf txt log csv") },
    };
    return sets;
}

} // namespace

const AllowedExtensions &broadExtensions()
{
    static const AllowedExtensions sets {
        { MediaType::image, split("jpg jpeg png gif ico svg psd tiff webp heic") },
        { MediaType::audio, split("aac ac3 mp3 oga ogg wav flac wma m4a aiff") },
        { MediaType::video, split("avi mpg mpeg mp4 3gp mov mkv m4v") },
        { MediaType::file,
            split("pdf xls xlsx doc docx dot dotx ppt pptx rtf txt log csv odt ods odp zip rar tar gz 7z") },
    };
    return sets;
}

MessengerIntegrations fromString(QStringView name)
{
    if (name == u"facebookMessenger")
        return MessengerIntegrations::messenger;
    // The enum has a value named "messenger", but the service's name for it is
    // "facebookMessenger". Without this test the lookup below would accept the bare "messenger" as
    // that channel.
    if (name == u"messenger" || name == u"unknown")
        return MessengerIntegrations::unknown;
    return enumFromName<MessengerIntegrations>(name.toString()).value_or(MessengerIntegrations::unknown);
}

// The table holds whole megabytes and the conversion happens here: a telegram image gives 5 *
// 1048576 = 5242880 bytes.
qint64 getSizeLimit(MessengerIntegrations integration, MediaType mediaType)
{
    const Limits limits = limitsOf(integration);
    switch (mediaType) {
    case MediaType::image:
        return limits.image * MB;
    case MediaType::video:
        return limits.video * MB;
    case MediaType::audio:
        return limits.audio * MB;
    case MediaType::file:
        return limits.file * MB;
    case MediaType::text:
        break;
    }
    return 0;
}

QString getReadableSizeLimit(MessengerIntegrations integration, MediaType mediaType)
{
    const Limits limits = limitsOf(integration);
    qint64 megabytes = 0;
    switch (mediaType) {
    case MediaType::image:
        megabytes = limits.image;
        break;
    case MediaType::video:
        megabytes = limits.video;
        break;
    // Audio shows the file limit. In each row of limitsOf the two are equal (20, 49, 25 or 0), and
    // the text agrees with getSizeLimit only while that holds.
    case MediaType::audio:
    case MediaType::file:
        megabytes = limits.file;
        break;
    case MediaType::text:
        return QStringLiteral("0 B");
    }
    // A channel without attachments gives "0 MB" here; the "0 B" above is for the text kind alone.
    return QString::number(megabytes) + u' ' + QCoreApplication::translate("qv", "MB");
}

const AllowedExtensions &allowedExtensions(MessengerIntegrations integration)
{
    // The function returns a reference, so the empty set must outlive the call.
    static const AllowedExtensions none;
    switch (integration) {
    case MessengerIntegrations::telegram:
    case MessengerIntegrations::viber:
    case MessengerIntegrations::chat:
        return broadExtensions();
    case MessengerIntegrations::messenger:
        return narrowExtensions();
    case MessengerIntegrations::sms:
    case MessengerIntegrations::unknown:
        break;
    }
    return none;
}

// No extension stands under two kinds in either set, so the joined list has no duplicates.
QStringList allAllowedExtensions(MessengerIntegrations integration)
{
    QStringList out;
    for (const auto &entry : allowedExtensions(integration))
        out += entry.second;
    return out;
}

QString pickerTitle(MessengerIntegrations integration)
{
    // The catalogue's texts carry the named arguments as {limit}, {imageSize},
    // {videoSize} and {fileSize}.
    const bool viber = integration == MessengerIntegrations::viber;
    // For viber the filled-in sizes are 1 MB for images, 26 MB for videos and 49 MB for files; for
    // telegram they are 5 MB and 20 MB. The video size is put in for viber only, so a {videoSize}
    // in the general text would stay visible. A placeholder that a translation lacks is simply
    // skipped.
    QString title = viber ? QCoreApplication::translate("qv", "Select files viber")
                          : QCoreApplication::translate("qv", "Select files");
    title.replace(QLatin1String("{limit}"), QLatin1String("10"));
    title.replace(QLatin1String("{imageSize}"), getReadableSizeLimit(integration, MediaType::image));
    if (viber)
        title.replace(QLatin1String("{videoSize}"), getReadableSizeLimit(integration, MediaType::video));
    title.replace(QLatin1String("{fileSize}"), getReadableSizeLimit(integration, MediaType::file));
    return title;
}

} // namespace qv::MessengerIntegrationsRules

namespace qv {

// Only whether the lookup finds a value matters, not which provider it is.
bool isSmsServiceName(QStringView name)
{
    return enumFromName<IntegrationThatSupportSMSMessage>(name.toString()).has_value();
}

} // namespace qv
