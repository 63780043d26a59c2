/*
 * Checks how messenger records are read from JSON and written back: dialogs, messages, media,
 * whole chats, socket events, templates and SMS data, along with the rules of each integration.
 * Tests mostly start from a good example object, change or remove one field, and look at the
 * getters or at the failure. A failure is compared as text: empty when the read succeeds,
 * otherwise usually the key that could not be read. Rows that expect a failure stop there, and
 * several successful reads go on through toJson and back, where the result must equal the first
 * record. Changes to a record are made through copies, so tests can compare old and new.
 */
#include "models/messenger/dialog_template.h"
#include "models/messenger/messenger_dialog.h"
#include "models/messenger/messenger_dialog_chat.h"
#include "models/messenger/messenger_wss_events.h"
#include "models/messenger/request_phone_number_options.h"
#include "support/models_domain_support.h"

#include <QTest>

using qv::test::json;
using qv::test::readFailure;

namespace qv {

// The static builders return a fresh Json on each call, so one row can erase or overwrite keys
// without affecting the next.
class TestMessengerRecords : public QObject
{
    Q_OBJECT

private:
    // dialogRoundTrip() compares this object with the output of toJson as text, nulls included. A
    // key added here must therefore be written by toJson as well. The json() helper lets strings
    // stand in single quotes.
    static Json dialogJson()
    {
        return json("{'id':'d1','external_chat_id':'e1','userName':'Ann','integrationName':'telegram',"
                    "'googleClientId':'g1','fio':'Ann Lee','phone':'380501234567','lastMessage':'Hi',"
                    "'lastMessageMediaType':null,'direction':1,'transferredByFio':null,"
                    "'lastMessageTime':1700000000,'unreadCount':3}");
    }
    // There is no media and no error key here, so a message read from it has neither. Tests add
    // them when they need them.
    static Json messageJson()
    {
        return json("{'message_id':'m1','text':'Hello','system':false,'auto_closed':false,"
                    "'timestamp':{'date':'2024-01-02 09:05:00.000000','timezone_type':3,'timezone':'UTC'},"
                    "'direction':0,'dialog_session_id':'s1'}");
    }
    // The status decides in updateMedia() whether an upload event may replace the item: 0 and 2
    // are replaced, 1 is left alone.
    static Json mediaJson(const char *id, int status)
    {
        Json media = json("{'file_name':'a.png','file_type':'image','mime_type':'image/png','size':10,"
                          "'thumbnail':false}");
        media["id"] = id;
        media["status"] = status;
        return media;
    }

private Q_SLOTS:
    // Since the value is JSON text, a string needs its own quotes: 0 is a number and \"0\" a text.
    // The failure column holds the key that must be named, or nothing if the read succeeds.
    void dialogReads_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("value"); // JSON text; "absent" removes the key
        QTest::addColumn<QString>("failure");

        // The number and the text 0 both mean fromManager, whereas an absent direction means
        // fromClient.
        QTest::newRow("direction number 0") << "direction" << QByteArray("0") << "";
        QTest::newRow("direction text 0") << "direction" << QByteArray("\"0\"") << "";
        QTest::newRow("direction absent") << "direction" << QByteArray("absent") << "";
        // An absent and an empty last message both turn into the placeholder text, but a value of
        // another type is a failure and not a placeholder.
        QTest::newRow("lastMessage absent") << "lastMessage" << QByteArray("absent") << "";
        QTest::newRow("lastMessage empty") << "lastMessage" << QByteArray("\"\"") << "";
        QTest::newRow("lastMessage number") << "lastMessage" << QByteArray("5") << "lastMessage";
        QTest::newRow("unreadCount absent") << "unreadCount" << QByteArray("absent") << "";
        // Null means that no time is known. Anything else has to be a whole number of seconds, so
        // 1.5 and the text 1 are refused.
        QTest::newRow("lastMessageTime null") << "lastMessageTime" << QByteArray("null") << "";
        QTest::newRow("lastMessageTime fraction")
            << "lastMessageTime" << QByteArray("1.5") << "lastMessageTime";
        QTest::newRow("lastMessageTime text")
            << "lastMessageTime" << QByteArray("\"1\"") << "lastMessageTime";
        QTest::newRow("id absent") << "id" << QByteArray("absent") << "id";
        QTest::newRow("fio number") << "fio" << QByteArray("1") << "fio";
        QTest::newRow("phone null") << "phone" << QByteArray("null") << "phone";
        QTest::newRow("userName absent") << "userName" << QByteArray("absent") << "userName";
    }

    void dialogReads()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        QFETCH(QString, failure);
        Json input = dialogJson();
        // The word absent is not valid JSON, so the marker cannot be confused with a real value.
        if (value == "absent")
            input.erase(key.toStdString());
        else
            input[key.toStdString()] = Json::parse(value.toStdString());
        // The lambda drops its result, so successful rows read the same input a second time below
        // to look at the fields.
        QCOMPARE(readFailure([&] { MessengerDialog::fromJson(input); }), failure);
        if (!failure.isEmpty())
            return;
        const MessengerDialog dialog = MessengerDialog::fromJson(input);
        // The expected value is fixed per key, not per row. A new successful row for a key without
        // a branch here would check only that reading does not fail.
        if (key == u"direction") {
            const auto expected = value == "absent" ? MessengerDialogChatMessageDirection::fromClient
                                                    : MessengerDialogChatMessageDirection::fromManager;
            QCOMPARE(dialog.direction(), expected);
        } else if (key == u"lastMessage") {
            QCOMPARE(dialog.lastMessage(), QStringLiteral("This is not text message"));
        } else if (key == u"unreadCount") {
            QCOMPARE(dialog.unreadCount(), 0);
        } else if (key == u"lastMessageTime") {
            QVERIFY(!dialog.lastMessageTime());
        }
    }

    void dialogRoundTrip()
    {
        const MessengerDialog dialog = MessengerDialog::fromJson(dialogJson());
        QCOMPARE(dialog.lastMessageTime()->toSecsSinceEpoch(), 1700000000);
        // Local wall time: the offset is the computer's own at that moment.
        QCOMPARE(dialog.lastMessageTime()->offsetFromUtc(),
            dialog.lastMessageTime()->toLocalTime().offsetFromUtc());
        QCOMPARE(dialog.lastMessageTime()->toString(QStringLiteral("yyyy-MM-dd HH:mm")),
            dialog.lastMessageTime()->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        QCOMPARE(dialog.direction(), MessengerDialogChatMessageDirection::fromClient);
        QCOMPARE(MessengerDialog::fromJson(dialog.toJson()), dialog);
        // Comparing the JSON text also catches a key that toJson leaves out but that reads back as
        // the same default, which comparing the records would miss.
        QCOMPARE(test::dump(dialog.toJson()), test::dump(dialogJson()));
        // Zero is a real unread count here and does not mean "keep the old one". Setting 3 again
        // gives a record equal to the first, so the other compared fields were carried over.
        const MessengerDialog read = dialog.copyWith(0);
        QCOMPARE(read.unreadCount(), 0);
        QVERIFY(read != dialog);
        QCOMPARE(read.copyWith(3), dialog);
    }

    // The rows fix an order of choice: an SMS dialog shows its number, others show fio if it is
    // not empty, and then the user name. Only for the chat integration is the name Unknown User
    // replaced by a fixed title.
    void dialogName_data()
    {
        QTest::addColumn<QString>("integration");
        QTest::addColumn<QString>("fio");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("sms");

        // The number wins although fio is filled in.
        QTest::newRow("sms shows the number") << "telnyx"
                                              << "Ann"
                                              << "x"
                                              << "12345" << true;
        // The capital letter makes this an unknown integration, so the dialog is no SMS dialog and
        // falls through to the user name.
        QTest::newRow("sms is case-sensitive") << "Telnyx"
                                               << ""
                                               << "Bob"
                                               << "Bob" << false;
        QTest::newRow("chat with fio") << "chat"
                                       << "Ann"
                                       << "Unknown User"
                                       << "Ann" << false;
        QTest::newRow("chat unknown user") << "chat"
                                           << ""
                                           << "Unknown User"
                                           << "Quorvanta Chat" << false;
        QTest::newRow("chat other user") << "chat"
                                         << ""
                                         << "Bob"
                                         << "Bob" << false;
        // The same user name as in the chat row stays as it is, because the replacement is tied to
        // the chat integration.
        QTest::newRow("telegram unknown user") << "telegram"
                                               << ""
                                               << "Unknown User"
                                               << "Unknown User" << false;
        QTest::newRow("viber fio") << "viber"
                                   << "Ann"
                                   << "Bob"
                                   << "Ann" << false;
    }

    void dialogName()
    {
        QFETCH(QString, integration);
        QFETCH(QString, fio);
        QFETCH(QString, userName);
        QFETCH(QString, name);
        QFETCH(bool, sms);
        Json input = dialogJson();
        input["integrationName"] = integration.toStdString();
        input["fio"] = fio.toStdString();
        input["userName"] = userName.toStdString();
        input["phone"] = "12345"; // five characters are shown unchanged
        const MessengerDialog dialog = MessengerDialog::fromJson(input);
        QCOMPARE(dialog.dialogName(), name);
        QCOMPARE(dialog.isSmsMessengerDialog(), sms);
        QCOMPARE(SMSMessengerIntegration::checkIntegrationIsSMSService(integration), sms);
        // SMS services are recognised by their own names and have no enumerator each, so
        // integration() reports unknown. Code that needs to know about SMS has to ask
        // isSmsMessengerDialog() instead of comparing with MessengerIntegrations::sms.
        if (sms)
            QCOMPARE(dialog.integration(), MessengerIntegrations::unknown);
    }

    // Names must match exactly, case included, and they need not equal the enumerator: messenger
    // is read from facebookMessenger, while the word messenger itself is unknown.
    void integrations_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<MessengerIntegrations>("kind");
        QTest::newRow("facebookMessenger") << "facebookMessenger" << MessengerIntegrations::messenger;
        QTest::newRow("messenger") << "messenger" << MessengerIntegrations::unknown;
        QTest::newRow("telegram") << "telegram" << MessengerIntegrations::telegram;
        QTest::newRow("Telegram") << "Telegram" << MessengerIntegrations::unknown;
        QTest::newRow("empty") << "" << MessengerIntegrations::unknown;
        QTest::newRow("sms") << "sms" << MessengerIntegrations::sms;
        QTest::newRow("chat") << "chat" << MessengerIntegrations::chat;
        QTest::newRow("viber") << "viber" << MessengerIntegrations::viber;
    }

    void integrations()
    {
        QFETCH(QString, name);
        QFETCH(MessengerIntegrations, kind);
        QCOMPARE(MessengerIntegrationsRules::fromString(name), kind);
    }

    // A megabyte is 1048576 bytes here, so 5 MB is 5 * 1048576 = 5242880. A limit of 0 means that
    // nothing of this kind may be sent.
    void sizeLimits_data()
    {
        QTest::addColumn<MessengerIntegrations>("kind");
        QTest::addColumn<MediaType>("media");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("readable");
        using I = MessengerIntegrations;
        using M = MediaType;
        QTest::newRow("telegram image") << I::telegram << M::image << qint64(5242880) << "5 MB";
        QTest::newRow("viber image") << I::viber << M::image << qint64(1048576) << "1 MB";
        QTest::newRow("viber video") << I::viber << M::video << qint64(27262976) << "26 MB";
        QTest::newRow("viber audio") << I::viber << M::audio << qint64(51380224) << "49 MB";
        QTest::newRow("messenger image") << I::messenger << M::image << qint64(8388608) << "8 MB";
        QTest::newRow("messenger file") << I::messenger << M::file << qint64(26214400) << "25 MB";
        QTest::newRow("chat video") << I::chat << M::video << qint64(20971520) << "20 MB";
        // A zero limit is still written in MB for files and images, while the text kind gives 0 B,
        // so the readable form depends on the kind and not on the number alone.
        QTest::newRow("sms file") << I::sms << M::file << qint64(0) << "0 MB";
        QTest::newRow("unknown image") << I::unknown << M::image << qint64(0) << "0 MB";
        QTest::newRow("telegram text") << I::telegram << M::text << qint64(0) << "0 B";
        QTest::newRow("viber text") << I::viber << M::text << qint64(0) << "0 B";
    }

    void sizeLimits()
    {
        QFETCH(MessengerIntegrations, kind);
        QFETCH(MediaType, media);
        QFETCH(qint64, bytes);
        QFETCH(QString, readable);
        QCOMPARE(MessengerIntegrationsRules::getSizeLimit(kind, media), bytes);
        QCOMPARE(MessengerIntegrationsRules::getReadableSizeLimit(kind, media), readable);
    }

    void extensions()
    {
        using namespace MessengerIntegrationsRules;
        QVERIFY(allAllowedExtensions(MessengerIntegrations::viber).contains(QStringLiteral("psd")));
        QVERIFY(!allAllowedExtensions(MessengerIntegrations::messenger).contains(QStringLiteral("psd")));
        const QStringList chat = allAllowedExtensions(MessengerIntegrations::chat);
        // The count pins the whole chat list, so adding or dropping an extension there means
        // changing this number as well.
        QCOMPARE(chat.size(), 49);
        QCOMPARE(chat.mid(0, 3), (QStringList { "jpg", "jpeg", "png" }));
        // Allowed extensions come as an ordered list of pairs of kind and extensions. The order
        // matters: images lead the flat list above, and audio is the second group.
        QCOMPARE(allowedExtensions(MessengerIntegrations::chat).at(1).first, MediaType::audio);
        QVERIFY(allowedExtensions(MessengerIntegrations::sms).isEmpty());
        QVERIFY(allAllowedExtensions(MessengerIntegrations::unknown).isEmpty());
        QVERIFY(pickerTitle(MessengerIntegrations::viber).startsWith(QStringLiteral("Select files")));
    }

    // The patch is applied as a JSON merge patch, in which null deletes a key instead of storing
    // null. Rows that expect a failure leave id and text empty because these are not looked at.
    void messageReads_data()
    {
        QTest::addColumn<QByteArray>("patch"); // merged into the example message
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("text");

        const QString placeholder = QStringLiteral("This is not text message");
        QTest::newRow("example") << QByteArray("{}") << QStringList() << ""
                                 << "m1"
                                 << "Hello";
        // A numeric id is turned into text. A missing one becomes the word null, not an empty
        // string, as the next row shows.
        QTest::newRow("numeric id") << QByteArray("{\"message_id\":123}") << QStringList() << ""
                                    << "123"
                                    << "Hello";
        QTest::newRow("no id") << QByteArray("{}") << QStringList { "message_id" } << ""
                               << "null"
                               << "Hello";
        // A media list, even an empty one, makes an empty text acceptable. Without the list the
        // same text is replaced by the placeholder, as in the row "empty text".
        QTest::newRow("empty text with media")
            << QByteArray("{\"text\":\"\",\"media\":[]}") << QStringList() << ""
            << "m1"
            << "";
        QTest::newRow("no text with media") << QByteArray("{\"media\":[]}") << QStringList { "text" } << ""
                                            << "m1"
                                            << "";
        QTest::newRow("empty text") << QByteArray("{\"text\":\"\"}") << QStringList() << ""
                                    << "m1" << placeholder;
        // The merge deletes the key, so this row in fact reads a message without any text.
        QTest::newRow("null text") << QByteArray("{\"text\":null}") << QStringList() << ""
                                   << "m1" << placeholder;
        QTest::newRow("numeric text") << QByteArray("{\"text\":7}") << QStringList() << "text"
                                      << ""
                                      << "";
        QTest::newRow("no system") << QByteArray("{}") << QStringList { "system" } << "system"
                                   << ""
                                   << "";
        QTest::newRow("system text") << QByteArray("{\"system\":\"no\"}") << QStringList() << "system"
                                     << ""
                                     << "";
        QTest::newRow("no timestamp") << QByteArray("{}") << QStringList { "timestamp" } << "timestamp"
                                      << ""
                                      << "";
        // The merge goes into nested objects: date and timezone_type stay and only timezone
        // disappears. The failure then names the inner key, not timestamp.
        QTest::newRow("timestamp without zone")
            << QByteArray("{\"timestamp\":{\"timezone\":null}}") << QStringList() << "timezone"
            << ""
            << "";
        // An object is no substitute for a list, not even an empty one.
        QTest::newRow("media not a list") << QByteArray("{\"media\":{}}") << QStringList() << "media"
                                          << ""
                                          << "";
        QTest::newRow("error not text") << QByteArray("{\"error\":1}") << QStringList() << "error"
                                        << ""
                                        << "";
        // One sparse media item does not spoil the message; the defaults that fill it in are
        // covered by media_data().
        QTest::newRow("media item without mime")
            << QByteArray("{\"media\":[{\"id\":\"x\"}]}") << QStringList() << ""
            << "m1"
            << "Hello";
    }

    void messageReads()
    {
        QFETCH(QByteArray, patch);
        QFETCH(QStringList, removed);
        QFETCH(QString, failure);
        QFETCH(QString, id);
        QFETCH(QString, text);
        Json input = messageJson();
        // The patch goes in first and keys are removed afterwards, so a row can do both, as "no
        // text with media" does.
        input.merge_patch(Json::parse(patch.toStdString()));
        for (const QString &key : removed)
            input.erase(key.toStdString());
        QCOMPARE(readFailure([&] { MessengerDialogChatMessage::fromJson(input); }), failure);
        if (!failure.isEmpty())
            return;
        const auto message = MessengerDialogChatMessage::fromJson(input);
        QCOMPARE(message.id(), id);
        QCOMPARE(message.text(), text);
        // Ids that were converted have to survive the round trip: 123 is now written from text and
        // must still read as equal.
        QCOMPARE(MessengerDialogChatMessage::fromJson(message.toJson()), message);
    }

    // Covers the optional keys that may be missing altogether, then what equality of messages
    // takes into account.
    void messageDefaultsAndEquality()
    {
        Json input = messageJson();
        input.erase("auto_closed");
        input.erase("dialog_session_id");
        input.erase("direction");
        const auto message = MessengerDialogChatMessage::fromJson(input);
        QCOMPARE(message.autoClosed(), false);
        QCOMPARE(message.dialogSessionId(), QString());
        QCOMPARE(message.direction(), MessengerDialogChatMessageDirection::fromClient);
        QVERIFY(!message.media());
        QVERIFY(!message.error());

        Json other = input;
        other["dialog_session_id"] = "another";
        // Equality ignores the dialog session: the two messages differ in dialog_session_id and
        // still compare equal. A change of session can therefore not be detected with ==.
        QCOMPARE(MessengerDialogChatMessage::fromJson(other), message);
        other["media"] = Json::array();
        QCOMPARE(MessengerDialogChatMessage::fromJson(other), message); // absent list == empty list
        other["text"] = "changed";
        QVERIFY(MessengerDialogChatMessage::fromJson(other) != message);

        // The empty first argument means "keep", so only the text changes. Putting the old text
        // back must give an equal message again.
        const auto edited = message.copyWith({}, QStringLiteral("new"));
        QCOMPARE(edited.text(), QStringLiteral("new"));
        QCOMPARE(edited.id(), message.id());
        QCOMPARE(edited.copyWith({}, message.text()), message);
    }

    // The error arrives as a sentence and is matched with its case. Two different sentences lead
    // to expiredUrl, and a sentence that is not recognised becomes unknown instead of making the
    // whole message unreadable.
    void messageErrors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<MessengerMessageError>("error");
        QTest::newRow("too big") << "Uploaded file is too big" << MessengerMessageError::tooBigFile;
        QTest::newRow("extension") << "Unsupported media extension error"
                                   << MessengerMessageError::unsupportedFileExtension;
        QTest::newRow("loaded") << "Media already loaded or timed out" << MessengerMessageError::expiredUrl;
        QTest::newRow("timed out") << "Media timed out" << MessengerMessageError::expiredUrl;
        QTest::newRow("open") << "Error opening file" << MessengerMessageError::cantOpen;
        QTest::newRow("lower case") << "media timed out" << MessengerMessageError::unknown;
        QTest::newRow("other") << "boom" << MessengerMessageError::unknown;
    }

    void messageErrors()
    {
        QFETCH(QString, text);
        QFETCH(MessengerMessageError, error);
        Json input = messageJson();
        input["error"] = text.toStdString();
        QCOMPARE(*MessengerDialogChatMessage::fromJson(input).error(), error);
        // The part before the first dot is the enum's name, so this holds for whichever error the
        // row expects.
        QCOMPARE(enumLogText(error).section(u'.', 0, 0), QStringLiteral("MessengerMessageError"));
    }

    // Nearly all keys of a media item may be missing, and each has a default. A key that is
    // present with the wrong type is a failure all the same.
    void media_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<qint64>("size");

        // The defaults are an empty name, the type file, the mime text file/null and a size of 0.
        QTest::newRow("empty object") << QByteArray("{}") << ""
                                      << ""
                                      << "file"
                                      << "file/null" << qint64(0);
        // A name ending in .gif, in any case, turns the default type into image. A type that was
        // given as video is not overruled, as the next row shows.
        QTest::newRow("gif in capitals") << QByteArray("{\"file_name\":\"x.GIF\"}") << ""
                                         << "x.GIF"
                                         << "image"
                                         << "file/null" << qint64(0);
        QTest::newRow("video stays video")
            << QByteArray("{\"file_name\":\"x.gif\",\"file_type\":\"video\"}") << ""
            << "x.gif"
            << "video"
            << "file/null" << qint64(0);
        // The name is just gif without a dot, so the rule for gif images must not apply, nor may
        // the check trip over so short a name.
        QTest::newRow("short name") << QByteArray("{\"file_name\":\"gif\"}") << ""
                                    << "gif"
                                    << "file"
                                    << "file/null" << qint64(0);
        QTest::newRow("mime image/png") << QByteArray("{\"mime_type\":\"image/png\"}") << ""
                                        << ""
                                        << "file"
                                        << "image/png" << qint64(0);
        // The main type application is read as the kind file while the subtype is kept, hence
        // file/pdf. With no slash there is no subtype, and the result is the default.
        QTest::newRow("mime application/pdf") << QByteArray("{\"mime_type\":\"application/pdf\"}") << ""
                                              << ""
                                              << "file"
                                              << "file/pdf" << qint64(0);
        QTest::newRow("mime without slash") << QByteArray("{\"mime_type\":\"application\"}") << ""
                                            << ""
                                            << "file"
                                            << "file/null" << qint64(0);
        // The fraction is cut off, not rounded: 12.9 gives 12. Digits in a string are refused.
        QTest::newRow("size real") << QByteArray("{\"size\":12.9}") << ""
                                   << ""
                                   << "file"
                                   << "file/null" << qint64(12);
        QTest::newRow("size text") << QByteArray("{\"size\":\"12\"}") << "size"
                                   << ""
                                   << ""
                                   << "" << qint64(0);
        // Percent escapes in the name are decoded. If one is malformed, the name stays as it came
        // instead of failing the read.
        QTest::newRow("escaped blank") << QByteArray("{\"file_name\":\"my%20file.pdf\"}") << ""
                                       << "my file.pdf"
                                       << "file"
                                       << "file/null" << qint64(0);
        QTest::newRow("malformed escape") << QByteArray("{\"file_name\":\"100%zz.pdf\"}") << ""
                                          << "100%zz.pdf"
                                          << "file"
                                          << "file/null" << qint64(0);
        QTest::newRow("id number") << QByteArray("{\"id\":5}") << "id"
                                   << ""
                                   << ""
                                   << "" << qint64(0);
        // There is no key to blame here, so the failure starts with the name of the record
        // instead.
        QTest::newRow("not an object") << QByteArray("[]") << "MessengerDialogMedia:"
                                       << ""
                                       << ""
                                       << "" << qint64(0);
    }

    void media()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, failure);
        const Json parsed = Json::parse(input.toStdString());
        QCOMPARE(readFailure([&] { MessengerDialogMedia::fromMap(parsed); }), failure);
        if (!failure.isEmpty())
            return;
        // These columns are fetched only after a successful read; in failing rows they are mere
        // fillers.
        QFETCH(QString, fileName);
        QFETCH(QString, fileType);
        QFETCH(QString, mime);
        QFETCH(qint64, size);
        const auto media = MessengerDialogMedia::fromMap(parsed);
        QCOMPARE(media.fileName(), fileName);
        QCOMPARE(media.fileType(), fileType);
        QCOMPARE(media.mimeType().toString(), mime);
        QCOMPARE(media.size(), size);
        // No row supplies a status, so this checks the default for all successful reads.
        QCOMPARE(media.status(), 0);
        // The name goes through decoding a second time here, so a name that was already decoded,
        // such as "my file.pdf", must come out unchanged.
        QCOMPARE(MessengerDialogMedia::fromMap(media.toJson()), media);
        // The printed name differs from the name of the class.
        QVERIFY(media.toString().startsWith(QStringLiteral("MessengerDialogChatMedia(id: ")));
    }

    // Covers which messages a chat keeps, which keys it insists on, and how a failure inside a
    // message is passed up.
    void chatReads()
    {
        Json input = json("{'client':'c1','fio':'','phone':'+380','smsNumber':null,'needIntroduce':true,"
                          "'isLastMessages':false,'messages':[]}");
        Json system = messageJson();
        system["system"] = true;
        Json first = messageJson();
        first["message_id"] = "a";
        Json second = messageJson();
        second["message_id"] = "b";
        // System messages are placed before and between the others, so skipping them must neither
        // disturb the order of a and b nor stop the reading early.
        input["messages"] = Json::array({ system, first, system, second });
        // The dialog id is not part of the JSON. The caller supplies it, and has to supply it
        // again when reading the output of toJson.
        const auto chat = MessengerDialogChat::fromJson(input, QStringLiteral("d1"));
        QCOMPARE(chat.dialogId(), QStringLiteral("d1"));
        QCOMPARE(chat.messages().size(), 2);
        QCOMPARE(chat.messages().at(0).id(), QStringLiteral("a"));
        QCOMPARE(chat.messages().at(1).id(), QStringLiteral("b"));
        QCOMPARE(chat.clientName(), QStringLiteral("c1"));
        QCOMPARE(MessengerDialogChat::fromJson(chat.toJson(), QStringLiteral("d1")), chat);

        // A chat of nothing but system messages is valid and ends up with an empty list.
        input["messages"] = Json::array({ system, system });
        QVERIFY(MessengerDialogChat::fromJson(input, QStringLiteral("d1")).messages().isEmpty());

        // Each of these keys is required, and its loss must be reported under its own name.
        // smsNumber is not among them; the example gives it as null.
        for (const char *key : { "client", "fio", "phone", "needIntroduce", "isLastMessages", "messages" }) {
            Json broken = input;
            broken.erase(key);
            QCOMPARE(
                readFailure([&] { MessengerDialogChat::fromJson(broken, {}); }), QString::fromLatin1(key));
        }
        Json badMessage = input;
        // One unreadable message makes the whole chat fail. Its missing id and text have defaults,
        // so timestamp is the key that gets named.
        badMessage["messages"] = Json::array({ first, json("{'system':false}") });
        QCOMPARE(
            readFailure([&] { MessengerDialogChat::fromJson(badMessage, {}); }), QStringLiteral("timestamp"));

        // Only the client name and the flag are passed in; the messages and needIntroduce must
        // come over from the source chat.
        const auto copy = chat.copyWith(QStringLiteral("Ann"), true);
        QCOMPARE(copy.clientName(), QStringLiteral("Ann"));
        QCOMPARE(copy.isLastMessages(), true);
        QCOMPARE(copy.messages(), chat.messages());
        QCOMPARE(copy.needIntroduce(), true);
    }

    // Media p sits in m1 with status 0 and in m3 with status 2, so one event has to update both.
    // Only one message is reported, and it is the last one changed, m3. Media done has status 1
    // and counts as finished.
    void updateMedia_data()
    {
        QTest::addColumn<QString>("mediaId");
        QTest::addColumn<bool>("updated");
        QTest::addColumn<QString>("updatedMessage");
        QTest::newRow("unknown id") << "zz" << false << "";
        QTest::newRow("processing media in two messages") << "p" << true << "m3";
        QTest::newRow("already uploaded") << "done" << false << "";
    }

    // Builds a chat of three messages, sends it one upload event, and checks which items were
    // replaced, which were left alone, and that repeating the event has no effect.
    void updateMedia()
    {
        QFETCH(QString, mediaId);
        QFETCH(bool, updated);
        QFETCH(QString, updatedMessage);
        Json m1 = messageJson();
        m1["message_id"] = "m1";
        m1["media"] = Json::array({ mediaJson("p", 0), mediaJson("done", 1) });
        // The middle message has no media at all, so the search must step over it and still reach
        // m3.
        Json m2 = messageJson();
        m2["message_id"] = "m2";
        Json m3 = messageJson();
        m3["message_id"] = "m3";
        m3["media"] = Json::array({ mediaJson("p", 2) });
        Json input = json("{'client':'c','fio':'f','phone':'p','needIntroduce':false,'isLastMessages':true}");
        input["messages"] = Json::array({ m1, m2, m3 });
        const auto chat = MessengerDialogChat::fromJson(input, QStringLiteral("d"));

        MessengerWSSMediaUploaded::Fields event;
        event.id = mediaId;
        event.type = QStringLiteral("image");
        event.fileName = QStringLiteral("new.png");
        event.mimeType = QStringLiteral("image/png");
        event.size = 99;
        const auto uploaded = MessengerDialogMedia::fromMediaEvent(MessengerWSSMediaUploaded(event));
        // The status comes from the conversion, as the event has no such field. It is also what
        // makes a repeated event harmless, since items with status 1 are no longer replaced.
        QCOMPARE(uploaded.status(), 1);

        const DialogUpdateResult result = chat.updateMessageMediaIfNeeded(uploaded);
        // An updated message is present exactly when something changed; otherwise the chat comes
        // back equal to the one before.
        QCOMPARE(result.updatedMessage().has_value(), updated);
        if (!updated) {
            QCOMPARE(result.chat(), chat);
            return;
        }
        QCOMPARE(result.updatedMessage()->id(), updatedMessage);
        QCOMPARE(result.chat().messages().at(0).media()->at(0), uploaded);
        // The item next to the replaced one keeps its place and content.
        QCOMPARE(result.chat().messages().at(0).media()->at(1), chat.messages().at(0).media()->at(1));
        // Equality of messages treats a missing list like an empty one, so only asking for the
        // list itself shows that none was added.
        QVERIFY(!result.chat().messages().at(1).media());
        QCOMPARE(result.chat().messages().at(2).media()->at(0), uploaded);
        // A second event for the same media changes nothing.
        const auto again = result.chat().updateMessageMediaIfNeeded(uploaded);
        QVERIFY(!again.updatedMessage());
        QCOMPARE(again.chat(), result.chat());
    }

    // Covers three event payloads. They are stricter than the stored records in some places and
    // treat file names differently from one another.
    void eventPayloads()
    {
        Json frame = json("{'text':{'dialog_id':'d','client':'c','lastMessage':[]}}");
        Json system = messageJson();
        system["system"] = true;
        // As in a full chat, system messages are dropped, so one of the two remains. The unread
        // count is missing and reads as 0.
        frame["text"]["lastMessage"] = Json::array({ messageJson(), system });
        const auto chat = MessengerWSSDialogChat::fromJson(frame["text"]);
        QCOMPARE(chat.lastMessages().size(), 1);
        QCOMPARE(chat.unreadCount(), 0);
        // The list itself is required, although it may be empty after filtering.
        frame["text"].erase("lastMessage");
        QCOMPARE(readFailure([&] { MessengerWSSDialogChat::fromJson(frame["text"]); }),
            QStringLiteral("lastMessage"));

        // Name, size and mime type sit inside meta, while id and type are at the top level.
        const Json uploadedFrame
            = json("{'id':'m','dialog_id':'d','eventid':'message_media_uploaded','type':'file',"
                   "'meta':{'file_name':'a%20b.gif','size':5,'mime_type':'image/gif',"
                   "'thumbnail':true}}");
        const auto uploaded = MessengerWSSMediaUploaded::fromJson(uploadedFrame);
        QCOMPARE(uploaded.fileName(), QStringLiteral("a b.gif"));
        const auto media = MessengerDialogMedia::fromMediaEvent(uploaded);
        QCOMPARE(media.fileType(), QStringLiteral("file")); // no gif rule for events
        // The type and the mime type are independent: this item is a file by type and an image by
        // mime type.
        QCOMPARE(media.mimeType(), (MimeType { MediaType::image, QStringLiteral("gif") }));
        QCOMPARE(media.thumbnail(), true);
        Json noMeta = uploadedFrame;
        noMeta["meta"] = "x";
        QCOMPARE(readFailure([&] { MessengerWSSMediaUploaded::fromJson(noMeta); }), QStringLiteral("meta"));
        // An event without a size is refused, whereas MessengerDialogMedia::fromMap() reads a
        // missing size as 0.
        Json noSize = uploadedFrame;
        noSize["meta"].erase("size");
        QCOMPARE(readFailure([&] { MessengerWSSMediaUploaded::fromJson(noSize); }), QStringLiteral("size"));

        // Here the name is at the top level and is left undecoded: a%20b stays as it is, unlike
        // the name in an upload event.
        const Json errorFrame
            = json("{'id':'m','dialog_id':'d','eventid':'e','type':'file','file_name':'a%20b'}");
        QCOMPARE(MessengerWSSMediaError::fromJson(errorFrame).fileName(), QStringLiteral("a%20b"));
        Json noName = errorFrame;
        noName.erase("file_name");
        QCOMPARE(readFailure([&] { MessengerWSSMediaError::fromJson(noName); }), QStringLiteral("file_name"));
    }

    // A template message is made locally, so it needs an id and a time of its own. Two calls must
    // give different ids, and each id is a random UUID.
    void templateMessage()
    {
        const auto first = MessengerDialogChatMessage::templateMessage();
        const auto second = MessengerDialogChatMessage::templateMessage();
        QVERIFY(first.id() != second.id());
        QCOMPARE(QUuid::fromString(first.id()).version(), QUuid::Random);
        QCOMPARE(first.direction(), MessengerDialogChatMessageDirection::fromManager);
        // The text is really empty; the placeholder belongs to reading JSON and must not appear
        // here.
        QCOMPARE(first.text(), QString());
        QVERIFY(!first.media() && !first.error() && !first.system() && !first.autoClosed());
        // A text without an offset is read by Qt as local time, which is why it can be compared
        // with the current time directly.
        const QDateTime date = QDateTime::fromString(first.timestamp().date(), Qt::ISODateWithMs);
        QVERIFY(date.isValid());
        QVERIFY(qAbs(date.secsTo(QDateTime::currentDateTime())) < 5);
        // A trailing Z would declare the local wall time to be UTC and shift it by the local
        // offset.
        QVERIFY(!first.timestamp().date().endsWith(u'Z'));
        // The field holds the local offset in whole hours: at +02:00 it is 7200 / 3600 = 2.
        // Integer division drops a half hour, so +05:30 gives 5.
        QCOMPARE(first.timestamp().timezoneType(), QDateTime::currentDateTime().offsetFromUtc() / 3600);
    }

    // Covers the empty response, the accepted shapes of the language list, and the keys that
    // templates and their texts require.
    void templates()
    {
        QCOMPARE(DialogTemplateResponse::fromJson(json("{}")), DialogTemplateResponse::empty());
        // The languages come as an object here. Its values are taken in the order written, en
        // before uk, although sorting the keys would put a first. The Json type therefore has to
        // keep the order of keys.
        const Json input
            = json("{'templates':[{'id':'t','texts':[{'language':'en','text':'Hi','default':true}]}],"
                   "'languagesList':{'b':'en','a':'uk'}}");
        const auto response = DialogTemplateResponse::fromJson(input);
        QCOMPARE(response.languagesList(), (QStringList { "en", "uk" }));
        // A template without a name is valid and has no name, as opposed to an empty one.
        QVERIFY(!response.templates().at(0).name());
        QCOMPARE(DialogTemplateResponse::fromJson(response.toJson()), response);
        // Numbers in the language list are turned into text, but a bare string in place of the
        // list is refused below.
        QCOMPARE(
            DialogTemplateResponse::fromJson(json("{'templates':[],'languagesList':[1,2]}")).languagesList(),
            (QStringList { "1", "2" }));
        QCOMPARE(readFailure(
                     [] { DialogTemplateResponse::fromJson(json("{'templates':[],'languagesList':'en'}")); }),
            QStringLiteral("languagesList"));
        // A template may lack a name but not its texts, and each text must in turn say whether it
        // is the default.
        QCOMPARE(readFailure([] {
            DialogTemplateResponse::fromJson(json("{'templates':[{'id':'t'}],'languagesList':[]}"));
        }),
            QStringLiteral("texts"));
        QCOMPARE(readFailure([] { DialogTemplateText::fromJson(json("{'language':'en','text':'x'}")); }),
            QStringLiteral("default"));
    }

    // Some options share the English message, yet an option that is not known throws instead of
    // falling back to it. The lower-case spelling counts as unknown.
    void phoneNumberRequest()
    {
        QCOMPARE(RequestPhoneNumberOptions::getMessage(QStringLiteral("Bulgarian")),
            RequestPhoneNumberOptions::getMessage(QStringLiteral("English")));
        QVERIFY(RequestPhoneNumberOptions::getMessage(QStringLiteral("Russian")).startsWith(u"Пожалуйста"));
        try {
            RequestPhoneNumberOptions::getMessage(QStringLiteral("english"));
            // QFAIL records the failure and returns from the test; it does not throw, so the
            // handler below cannot swallow it.
            QFAIL("an unknown option must fail");
        } catch (const std::invalid_argument &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Unknown option: english"));
        }
    }

    void smsRecords()
    {
        const Json number
            = json("{'n_alias':'+1','integration':'telnyx','is_own_number':true,'is_free_number':false}");
        // Comparing the JSON text proves that each key is written back under the same name and
        // with the same value.
        QCOMPARE(test::dump(SMSMessengerNumber::fromJson(number).toJson()), test::dump(number));
        Json broken = number;
        // The flag has to be a real boolean; a word such as no is refused, not read as false.
        broken["is_free_number"] = "no";
        QCOMPARE(
            readFailure([&] { SMSMessengerNumber::fromJson(broken); }), QStringLiteral("is_free_number"));
        QCOMPARE(readFailure([] { SMSMessengerIntegration::fromJson(json("{'integrationName':'didww'}")); }),
            QStringLiteral("botName"));
    }
};

} // namespace qv

QTEST_GUILESS_MAIN(qv::TestMessengerRecords)
#include "tst_messenger_records.moc"
