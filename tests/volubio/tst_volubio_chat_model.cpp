// The chat's message list model: rows newest first with what the neighbours decide (day
// breaks, grouping of one author), the agent's own messages and failed texts, attachment
// tiles, and new lists applied as the rows that changed so that the list keeps its place.

#include "volubio/chat/chat_message_model.h"
#include "volubio/messages/message_status.h"

#include <QSignalSpy>
#include <QTest>

using namespace qv;

namespace {

// Rows whose user id equals this one count as the agent's own once it is passed to
// setCurrentUserId; the tests use "d-1" for the client.
const QString kAgent = QStringLiteral("veskId-7");

// The message id travels inside customProperties under "id", not in a field of its own, and the
// model's MessageIdRole and oldestId have to find it there. The default text is not empty, so a
// test about missing text must pass an empty one.
ChatMessage message(
    const QString &id, const QString &user, const QDateTime &at, const QString &text = QStringLiteral("text"))
{
    ChatMessage m;
    m.user.id = user;
    m.text = text;
    m.createdAt = at;
    m.customProperties
        = QVariantMap { { QStringLiteral("id"), id }, { QStringLiteral("isAutoclosed"), false } };
    return m;
}

// The time is local, so a day break falls at local midnight whatever zone the test runs in.
QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute));
}

// Reads the ids back through data(), row by row, so a comparison covers both the order and the row
// count that a view would get.
QStringList ids(const ChatMessageListModel &model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.data(model.index(row), ChatMessageListModel::MessageIdRole).toString();
    return out;
}

} // namespace

// Each test builds its own model, so none depends on the rows another left behind. A slot ending
// in _data supplies the rows for the test of the same name.
class TstVolubioChatModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowsFollowTheirNeighbours()
    {
        ChatMessageListModel model;
        model.setCurrentUserId(kAgent);
        // Newest first: the agent's two messages after midnight, the client's two before.
        model.setMessages({ message("4", kAgent, at(15, 0, 1)), message("3", kAgent, at(15, 0, 0)),
            message("2", "d-1", at(14, 23, 59)), message("1", "d-1", at(14, 23, 50)) });
        // Holds the model by reference, so it reads the current state at each call.
        auto value = [&](int row, int role) { return model.data(model.index(row), role); };
        QCOMPARE(value(0, ChatMessageListModel::IsOwnRole).toBool(), true);
        QCOMPARE(value(3, ChatMessageListModel::IsOwnRole).toBool(), false);
        // An own message without the "failed" property counts as sent, while a client's message
        // has no status at all.
        QCOMPARE(value(0, ChatMessageListModel::StatusRole).toInt(), int(MessageStatus::Sent));
        QCOMPARE(value(2, ChatMessageListModel::StatusRole).toInt(), int(MessageStatus::None));
        // 23:59 and 00:00 of the next day are told apart; the oldest message opens its day.
        QCOMPARE(value(3, ChatMessageListModel::StartsNewDayRole).toBool(), true);
        QCOMPARE(value(2, ChatMessageListModel::StartsNewDayRole).toBool(), false);
        // The neighbour that decides is the older one, at the next higher index: row 1 (00:00 on
        // the 15th) is compared with row 2 (23:59 on the 14th), one minute apart but on another
        // date.
        QCOMPARE(value(1, ChatMessageListModel::StartsNewDayRole).toBool(), true);
        QCOMPARE(value(0, ChatMessageListModel::StartsNewDayRole).toBool(), false);
        // "Above" is the older row, index + 1, because the newest is row 0. Row 0 has the agent
        // above it, row 1 has the client's row 2, and row 2 has the client's row 3.
        QCOMPARE(value(0, ChatMessageListModel::SameAuthorAboveRole).toBool(), true);
        QCOMPARE(value(1, ChatMessageListModel::SameAuthorAboveRole).toBool(), false);
        QCOMPARE(value(2, ChatMessageListModel::SameAuthorAboveRole).toBool(), true);
        QCOMPARE(model.oldestId(), QStringLiteral("1"));
    }

    void failedTextAndRemotePicture()
    {
        ChatMessageListModel model;
        model.setCurrentUserId(kAgent);
        ChatMessage failed = message("local-1", kAgent, at(15, 10));
        // The existing map is extended and written back, because a new map holding only "failed"
        // would lose the message's id.
        QVariantMap properties = failed.customPropertyMap();
        properties.insert(QStringLiteral("failed"), true);
        failed.customProperties = properties;
        // The text is empty so that whatever TextRole returns for this row can only come from the
        // attachment's link.
        ChatMessage gif = message("9", "d-1", at(15, 9), QString());
        ChatMedia remote = ChatMedia::gif(QStringLiteral("https://elsewhere.example/cat.gif"));
        // With url cleared and only remoteUrl set, the media stands for a picture known by its
        // link but not fetched.
        remote.url.reset();
        remote.remoteUrl = QStringLiteral("https://elsewhere.example/cat.gif");
        gif.medias = QList<ChatMedia> { remote };
        model.setMessages({ failed, gif });
        // The message is also the agent's own, so this shows that the failed mark wins over the
        // Sent status.
        QCOMPARE(
            model.data(model.index(0), ChatMessageListModel::StatusRole).toInt(), int(MessageStatus::Failed));
        QCOMPARE(model.data(model.index(0), ChatMessageListModel::FailedRole).toBool(), true);
        // The picture that is not fetched has no tile; its link stands as the text.
        QCOMPARE(model.data(model.index(1), ChatMessageListModel::MediasRole).toList().size(), 0);
        QCOMPARE(model.data(model.index(1), ChatMessageListModel::TextRole).toString(),
            QStringLiteral("https://elsewhere.example/cat.gif"));
    }

    void tilesOfAttachments()
    {
        ChatMedia audio;
        audio.type = ChatMedia::Type::file;
        audio.fileName = QStringLiteral("voice.mp3");
        audio.mimeType = QStringLiteral("audio/mp3");
        audio.url = QStringLiteral("/tmp/voice.mp3");
        audio.fileSize = QStringLiteral("1.2 MB");
        const ChatMediaItem tile = ChatMessageListModel::tileOf(audio);
        QCOMPARE(tile.type, QStringLiteral("file"));
        QCOMPARE(tile.mimeKind, QStringLiteral("audio"));
        QCOMPARE(tile.mimeExtension, QStringLiteral("mp3"));
        QCOMPARE(tile.sizeText, QStringLiteral("1.2 MB"));
        // No transfer is under way for this file, and the tile says so with a negative progress
        // rather than 0, which could be read as a transfer just starting.
        QCOMPARE(tile.progress, -1.0);
        QCOMPARE(tile.glyph(), QString(QChar(0xE801)));
        ChatMedia failed = audio;
        failed.error = QStringLiteral("error");
        // Both states are set at once to fix their precedence: the error tile must win over the
        // one for processing.
        failed.isProcessing = true;
        QCOMPARE(ChatMessageListModel::tileOf(failed).tile(), ChatMediaItem::Tile::error);
    }

    // A new message and an older page each insert only their rows; nothing is reset.
    void changesAreSpliced_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        // -1 means that no insertion is expected, so its position is not checked.
        QTest::addColumn<int>("insertedAt");
        QTest::newRow("new at the bottom")
            << QStringList { "3", "2", "1" } << QStringList { "4", "3", "2", "1" } << 1 << 0 << 0;
        // The two kept rows occupy indexes 0 and 1, so the older page goes in at index 2.
        QTest::newRow("older page at the top")
            << QStringList { "3", "2" } << QStringList { "3", "2", "1", "0" } << 2 << 0 << 2;
        QTest::newRow("first load") << QStringList {} << QStringList { "2", "1" } << 2 << 0 << 0;
        // The confirmed message comes back under another id, so it counts as one row removed and
        // one inserted at row 0, not as a changed row.
        QTest::newRow("sent text confirmed")
            << QStringList { "local", "2", "1" } << QStringList { "5", "2", "1" } << 1 << 1 << 0;
        QTest::newRow("reload to nothing") << QStringList { "2", "1" } << QStringList {} << 0 << 2 << -1;
        QTest::newRow("same list") << QStringList { "2", "1" } << QStringList { "2", "1" } << 0 << 0 << -1;
    }

    void changesAreSpliced()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(int, insertedAt);
        // The minute is derived from the id, so "3" is 08:03 in both lists and a kept row has
        // identical content. "local" is no number, toInt gives 0, and its time is 08:00.
        auto build = [](const QStringList &list) {
            QList<ChatMessage> messages;
            for (const QString &id : list)
                messages << message(id, "d-1", at(15, 8).addSecs(qint64(id.toInt()) * 60));
            return messages;
        };
        ChatMessageListModel model;
        model.setMessages(build(before));
        // The spies are attached after the first list is in place, so they record only what the
        // second setMessages does.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
        model.setMessages(build(after));
        QCOMPARE(ids(model), after);
        QCOMPARE(resets.size(), 0);
        // Both signals carry parent, first and last row, with last included: rows 2 to 3 count as
        // 3 - 2 + 1 = 2. Summing over the signals leaves the model free to split a change into
        // several ranges.
        int insertedRows = 0;
        for (const auto &args : inserts)
            insertedRows += args[2].toInt() - args[1].toInt() + 1;
        int removedRows = 0;
        for (const auto &args : removes)
            removedRows += args[2].toInt() - args[1].toInt() + 1;
        QCOMPARE(insertedRows, inserted);
        QCOMPARE(removedRows, removed);
        // The guard also keeps first() from being called on an empty spy when nothing was
        // inserted.
        if (insertedAt >= 0)
            QCOMPARE(inserts.first()[1].toInt(), insertedAt);
    }

    // A kept row whose content changed (a download finished) is redrawn, not replaced.
    void changedRowIsRedrawn()
    {
        ChatMessageListModel model;
        model.setMessages({ message("2", "d-1", at(15, 9)), message("1", "d-1", at(15, 8)) });
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        // The ids and times are the same as before and only the text of "2" differs, so the model
        // has to match rows by id and then compare their content.
        model.setMessages(
            { message("2", "d-1", at(15, 9), QStringLiteral("edited")), message("1", "d-1", at(15, 8)) });
        QCOMPARE(inserts.size(), 0);
        // One signal, starting at row 0, shows that the unchanged row 1 is not announced
        // separately.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toModelIndex().row(), 0);
        QCOMPARE(
            model.data(model.index(0), ChatMessageListModel::TextRole).toString(), QStringLiteral("edited"));
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(TstVolubioChatModel)
#include "tst_volubio_chat_model.moc"
