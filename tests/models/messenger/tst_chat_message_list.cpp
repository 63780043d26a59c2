// The chat view's message list: a list grown in front or behind shares the records of the one
// it came from and leaves that one as it was, whatever is grown from it later.

#include "models/messenger/chat_message_list.h"

#include <QTest>

#include <algorithm>

using namespace qv;

namespace {

ChatMessage message(const QString &id)
{
    ChatMessage m;
    m.text = QStringLiteral("text of ") + id;
    m.user = ChatUser { QStringLiteral("u-1"), {}, {}, {} };
    m.customProperties
        = QVariantMap { { QStringLiteral("id"), id }, { QStringLiteral("isAutoclosed"), false } };
    return m;
}

QStringList ids(const ChatMessageList &list)
{
    QStringList out;
    for (const ChatMessage &m : list)
        out << m.messageId();
    return out;
}

QList<ChatMessage> messages(const QStringList &ids)
{
    QList<ChatMessage> list;
    for (const QString &id : ids)
        list.append(message(id));
    return list;
}

} // namespace

class TstChatMessageList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsLikeAList()
    {
        const ChatMessageList list(messages({ "3", "2", "1" }));
        QCOMPARE(list.size(), 3);
        QVERIFY(!list.isEmpty());
        QCOMPARE(list.first().messageId(), QStringLiteral("3"));
        QCOMPARE(list.last().messageId(), QStringLiteral("1"));
        QCOMPARE(list[1].messageId(), QStringLiteral("2"));
        QCOMPARE(ids(list), (QStringList { "3", "2", "1" }));
        QCOMPARE(list.mid(1).size(), 2);
        QCOMPARE(list.mid(1, 1).first().messageId(), QStringLiteral("2"));
        QCOMPARE(list.mid(5).size(), 0);
        QCOMPARE(list.toList(), messages({ "3", "2", "1" }));
        QVERIFY(list == messages({ "3", "2", "1" }));
        QVERIFY(std::find_if(list.begin(), list.end(), [](const ChatMessage &m) {
            return m.messageId() == u"2";
        }) == list.begin() + 1);
        const ChatMessageList empty;
        QVERIFY(empty.isEmpty());
        QCOMPARE(empty.toList().size(), 0);
        QCOMPARE(ids(empty.prepended(message("9"))), QStringList { "9" });
        QCOMPARE(ids(empty.appended(messages({ "8" }))), QStringList { "8" });
    }

    // A new message in front and an older page behind keep the records where they were: the
    // earlier list reads the same records, unchanged.
    void growsWithoutCopying()
    {
        const ChatMessageList first(messages({ "3", "2", "1" }));
        const ChatMessage *record = &first.at(1);
        const ChatMessageList live = first.prepended(message("4"));
        const ChatMessageList paged = live.appended(messages({ "0" }));
        QCOMPARE(ids(first), (QStringList { "3", "2", "1" }));
        QCOMPARE(ids(live), (QStringList { "4", "3", "2", "1" }));
        QCOMPARE(ids(paged), (QStringList { "4", "3", "2", "1", "0" }));
        QCOMPARE(&live.at(2), record);
        QCOMPARE(&paged.at(2), record);
        QVERIFY(!(first == live));
        QVERIFY(paged.mid(0, 4) == live.toList());
    }

    // Two lists grown from one (the list of an older state, say) each get their own message.
    void branchesStayApart()
    {
        const ChatMessageList base(messages({ "2", "1" }));
        const ChatMessageList a = base.prepended(message("a"));
        const ChatMessageList b = base.prepended(message("b"));
        const ChatMessageList c = base.appended(messages({ "0" }));
        const ChatMessageList d = base.appended(messages({ "z" }));
        QCOMPARE(ids(base), (QStringList { "2", "1" }));
        QCOMPARE(ids(a), (QStringList { "a", "2", "1" }));
        QCOMPARE(ids(b), (QStringList { "b", "2", "1" }));
        QCOMPARE(ids(c), (QStringList { "2", "1", "0" }));
        QCOMPARE(ids(d), (QStringList { "2", "1", "z" }));
        QCOMPARE(ids(a.prepended(message("a2"))), (QStringList { "a2", "a", "2", "1" }));
        QCOMPARE(ids(b.appended(messages({ "b0" }))), (QStringList { "b", "2", "1", "b0" }));
    }

    // The list form is made once per list and shared by its copies; a grown list has its own.
    void listFormIsShared()
    {
        const ChatMessageList first(messages({ "2", "1" }));
        // The copy itself is what is checked: it shares the list form with the original.
        const ChatMessageList copy = first; // NOLINT(performance-unnecessary-copy-initialization)
        const QList<ChatMessage> a = first.toList();
        const QList<ChatMessage> b = copy.toList();
        QVERIFY(a.constData() == b.constData());
        const QList<ChatMessage> grown = first.prepended(message("3")).toList();
        QCOMPARE(grown.size(), 3);
        QCOMPARE(first.toList().size(), 2);
    }

    void equality()
    {
        const ChatMessageList a(messages({ "2", "1" }));
        const ChatMessageList b(messages({ "2", "1" }));
        const ChatMessageList c(messages({ "2", "x" }));
        QVERIFY(a == b);
        QVERIFY(!(a == c));
        QVERIFY(a == a);
        QVERIFY(ChatMessageList() == ChatMessageList(QList<ChatMessage> {}));
    }
};

QTEST_GUILESS_MAIN(TstChatMessageList)
#include "tst_chat_message_list.moc"
