// What the dialogue list reads of its controller's state: the rows of each tab, the chat
// route a row opens with the arguments that route reads, and the decision a chat page
// returns in the navigator's result.
#include "bloc/messenger/messenger_state.h"
#include "models/messenger/messenger_pop_action.h"

#include <QJSEngine>
#include <QTest>

using namespace qv;

namespace {

// Every text field is built from the id, so a test can write its expected values by hand: id "x"
// gives "ext-x", "GA1.1.x", "Client x" and "client.x". Changing a prefix here breaks the argument
// maps in rowOpensItsChat_data.
MessengerDialog dialog(const char *id, const char *integration, const char *phone = "")
{
    MessengerDialog::Fields f;
    f.id = QString::fromLatin1(id);
    f.externalChatId = QStringLiteral("ext-") + f.id;
    f.integrationName = QString::fromLatin1(integration);
    f.googleClientId = QStringLiteral("GA1.1.") + f.id;
    f.fio = QStringLiteral("Client ") + f.id;
    f.userName = QStringLiteral("client.") + f.id;
    f.phone = QString::fromLatin1(phone);
    return MessengerDialog(f);
}

/// "none", "close" or "transfer to <id>: <message>".
QString describe(const std::optional<MessengerPopAction> &action)
{
    // The empty optional has to be handled first, because the next step dereferences it.
    if (!action)
        return QStringLiteral("none");
    // get_if gives null when the variant holds another alternative, so whatever is not a transfer
    // falls through to "close". An alternative added to the variant would also read as "close"
    // until it gets its own branch.
    if (const auto *transfer = std::get_if<TransferDialog>(&*action))
        return QStringLiteral("transfer to %1: %2").arg(transfer->toManagerId, transfer->message);
    return QStringLiteral("close");
}

// Keeps the order and any duplicates, so comparing the result checks the order of a tab's rows as
// well as which rows it has.
QStringList ids(const QList<MessengerDialogItem> &items)
{
    QStringList out;
    for (const MessengerDialogItem &item : items)
        out << item.id();
    return out;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot of the same name, which then runs once per row and reads its columns by name with
// QFETCH.
class TstMessengerListItems : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every SMS provider's dialogue is an SMS row (in "All" and "SMS"); the rest are chat rows.
    void tabsSplitTheList()
    {
        // The four SMS rows are telnyx, turbosms, didww and peoplefone. An integration named
        // plainly "sms" (row e) is expected among the chat rows.
        const MessengerState state = MessengerState::loaded(0,
            { dialog("a", "telegram"), dialog("b", "telnyx", "+380671234567"), dialog("c", "chat"),
                dialog("d", "turbosms", "+380501112233"), dialog("e", "sms"),
                dialog("f", "didww", "+49301234"), dialog("g", "peoplefone", "+41441234567") },
            false);
        QCOMPARE(ids(state.dialogs()), (QStringList { "a", "b", "c", "d", "e", "f", "g" }));
        // With the chat rows below, this splits the list without overlap: 4 + 3 = 7, each tab
        // keeping the order of the whole list.
        QCOMPARE(ids(state.smsDialogs()), (QStringList { "b", "d", "f", "g" }));
        QCOMPARE(ids(state.chatDialogs()), (QStringList { "a", "c", "e" }));
    }

    void rowOpensItsChat_data()
    {
        // The phone is the same for every row of this table, so only the integration name can
        // change the channel and the route. A phone number alone does not make a telegram dialogue
        // an SMS one.
        QTest::addColumn<QString>("integration");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QVariantMap>("arguments");
        QTest::newRow("telegram") << "telegram"
                                  << "telegram"
                                  << "MessengerDialogView"
                                  << QVariantMap { { "dialogId", "x" }, { "phone", "+380441230007" },
                                         { "integrationName", "telegram" }, { "dialogName", "Client x" },
                                         { "userName", "client.x" }, { "googleClientId", "GA1.1.x" } };
        QTest::newRow("web chat") << "chat"
                                  << "chat"
                                  << "MessengerDialogView"
                                  << QVariantMap { { "dialogId", "x" }, { "phone", "+380441230007" },
                                         { "integrationName", "chat" }, { "dialogName", "Client x" },
                                         { "userName", "client.x" }, { "googleClientId", "GA1.1.x" } };
        // The SMS route takes only two arguments, and the Google client id goes under the key
        // "clientId" instead of "googleClientId".
        QTest::newRow("telnyx") << "telnyx"
                                << "sms"
                                << "SMSMessengerDialogChatView"
                                << QVariantMap { { "phone", "+380441230007" }, { "clientId", "GA1.1.x" } };
    }

    void rowOpensItsChat()
    {
        QFETCH(QString, integration);
        QFETCH(QString, channel);
        QFETCH(QString, route);
        QFETCH(QVariantMap, arguments);
        const MessengerDialogItem item { dialog("x", qPrintable(integration), "+380441230007") };
        QCOMPARE(item.channel(), channel);
        QCOMPARE(item.chatRoute(), route);
        // The maps are compared whole, so an extra argument fails the test just as a missing or
        // renamed one does.
        QCOMPARE(item.chatRouteArguments(), arguments);
    }

    // A row always has a name: the phone stands in when the service gave no name.
    void rowName_data()
    {
        QTest::addColumn<QString>("fio");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("name");
        // All three fields are filled, which shows that fio wins over the other two.
        QTest::newRow("name") << "Olena Melnyk"
                              << "olena.m"
                              << "+380441230099"
                              << "Olena Melnyk";
        QTest::newRow("user name") << ""
                                   << "olena.m"
                                   << ""
                                   << "olena.m";
        QTest::newRow("phone only") << ""
                                    << ""
                                    << "+380441230099"
                                    << "+380441230099";
        // With nothing to fall back on the name is an empty string, not a placeholder text.
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << "";
    }

    void rowName()
    {
        QFETCH(QString, fio);
        QFETCH(QString, userName);
        QFETCH(QString, phone);
        QFETCH(QString, name);
        MessengerDialog::Fields f;
        f.id = QStringLiteral("x");
        f.integrationName = QStringLiteral("viber");
        f.fio = fio;
        f.userName = userName;
        f.phone = phone;
        QCOMPARE(MessengerDialogItem { MessengerDialog(f) }.name(), name);
    }

    // The row lays out the start of a long last message only; a short one whole.
    void rowPreview_data()
    {
        // The limit counts UTF-16 units, as QString does, not the characters a reader sees. The
        // rows below subtract up to 8 units from it, so they test what their names say only while
        // the limit is at least that large.
        const qsizetype limit = MessengerDialogItem::previewCharacters;
        // The ellipsis comes on top of the limit: a cut preview can be limit + 1 units long.
        const QString ellipsis(QChar(0x2026));
        // One emoji, but two units (a surrogate pair), so a cut between them would leave half a
        // character.
        const QString smile = QStringLiteral("😊");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("preview");
        QTest::newRow("short") << "Is my order on its way?"
                               << "Is my order on its way?";
        // A text of exactly the limit is not cut and gets no ellipsis; the next row needs just one
        // more unit to get one.
        QTest::newRow("at the limit") << QString(limit, u'a') << QString(limit, u'a');
        QTest::newRow("one over") << QString(limit + 1, u'a') << QString(limit, u'a') + ellipsis;
        QTest::newRow("one word of 100 KB") << QString(100000, u'x') << QString(limit, u'x') + ellipsis;
        // Each "a\n" is two units, so limit / 2 repeats fill the limit exactly only while it is
        // even. Line breaks count like other characters and stay in the preview.
        QTest::newRow("50,000 line breaks")
            << QStringLiteral("a\n").repeated(50000) << QStringLiteral("a\n").repeated(limit / 2) + ellipsis;
        // An emoji across the limit goes whole or not at all.
        QTest::newRow("emoji across the limit")
            << QString(limit - 1, u'a') + smile + QStringLiteral("b") << QString(limit - 1, u'a') + ellipsis;
        // The emoji takes the last two units before the limit and stays; only the "b" after it is
        // cut.
        QTest::newRow("emoji at the limit") << QString(limit - 2, u'a') + smile + QStringLiteral("b")
                                            << QString(limit - 2, u'a') + smile + ellipsis;
        // What the reader sees as one character, made of several: the cut leaves it whole
        // when it ends at the limit and drops it whole when the limit falls inside it.
        const QString thumbsUp = QStringLiteral("\U0001F44D\U0001F3FD"); // with a skin tone
        // Four units: each regional letter is a surrogate pair, and the two together show as one
        // flag.
        const QString flag = QStringLiteral("\U0001F1FA\U0001F1E6"); // two regional letters
        // Eight units: three emoji of two units each, held together by two joiners of one unit.
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        const QString accented = QStringLiteral("e\u0301"); // e and a combining acute accent
        // Unicode text segmentation treats this pair as one character, so a preview must not end
        // between the two.
        const QString crlf = QStringLiteral("\r\n");
        const struct
        {
            const char *name;
            QString cluster;
        } clusters[] = {
            { "skin tone", thumbsUp },
            { "flag", flag },
            { "family", family },
            { "combining accent", accented },
            { "line break of two", crlf },
        };
        for (const auto &c : clusters) {
            const qsizetype size = c.cluster.size();
            // Tries every cut inside the cluster. For the flag, inside runs from 1 to 3; with 3,
            // the text has limit - 3 letters, the limit falls before the flag's last unit, and the
            // preview keeps only those letters. Zero and the full size are the two rows after the
            // loop.
            for (qsizetype inside = 1; inside < size; ++inside) {
                // The casts match %d, since qsizetype is wider than int on 64-bit platforms.
                QTest::addRow("%s, %d of %d units before the limit", c.name, int(inside), int(size))
                    << QString(limit - inside, u'a') + c.cluster + QStringLiteral("b")
                    << QString(limit - inside, u'a') + ellipsis;
            }
            // The trailing "b" pushes the text over the limit; without it the text would fit and
            // be shown whole, with no cut to test.
            QTest::addRow("%s ending at the limit", c.name) << QString(limit - size, u'a') + c.cluster
                    + QStringLiteral("b") << QString(limit - size, u'a') + c.cluster + ellipsis;
            // Each cluster begins with a character that does not join the "a" before it, so the
            // limit is a proper boundary and all the letters stay.
            QTest::addRow("%s starting at the limit", c.name)
                << QString(limit, u'a') + c.cluster << QString(limit, u'a') + ellipsis;
        }
        // Two flags side by side: the letters pair up from the start, never across flags.
        QTest::newRow("second of two flags across the limit") << QString(limit - 6, u'a') + flag + flag
                + QStringLiteral("b") << QString(limit - 6, u'a') + flag + ellipsis;
        // One letter under more accents than the row shows: nothing of it, not a part.
        QTest::newRow("one character longer than the limit")
            << QStringLiteral("x") + QString(limit + 10, QChar(0x0301)) << ellipsis;
    }

    void rowPreview()
    {
        QFETCH(QString, text);
        QFETCH(QString, preview);
        MessengerDialog::Fields f;
        f.id = QStringLiteral("x");
        f.integrationName = QStringLiteral("viber");
        f.lastMessage = text;
        const MessengerDialogItem item { MessengerDialog(f) };
        QCOMPARE(item.lastMessagePreview(), preview);
        // The cut touches only the preview: the item still gives the full message.
        QCOMPARE(item.lastMessage(), text);
    }
    void popResults_data()
    {
        // The column holds QVariant itself, so each row wraps its value explicitly; Qt Test
        // requires the streamed type to match the column's type.
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QVariant() << "none";
        QTest::newRow("close") << QVariant(QVariantMap { { "action", "closeDialog" } }) << "close";
        QTest::newRow("transfer") << QVariant(QVariantMap {
            { "action", "transferDialog" }, { "toManagerId", "vesk-5003" }, { "message", "Please help" } })
                                  << "transfer to vesk-5003: Please help";
        // The message is optional and reads as empty, while a transfer without a manager id, as in
        // the next row, is no action at all.
        QTest::newRow("transfer without a message")
            << QVariant(QVariantMap { { "action", "transferDialog" }, { "toManagerId", "vesk-5003" } })
            << "transfer to vesk-5003: ";
        QTest::newRow("transfer to nobody")
            << QVariant(QVariantMap { { "action", "transferDialog" }, { "message", "x" } }) << "none";
        QTest::newRow("unknown action") << QVariant(QVariantMap { { "action", "delete" } }) << "none";
        // The right word as a bare string is not enough: the action must come under its key in a
        // map.
        QTest::newRow("text") << QVariant(QStringLiteral("closeDialog")) << "none";
        QTest::newRow("number") << QVariant(7) << "none";
    }

    void popResults()
    {
        QFETCH(QVariant, result);
        QFETCH(QString, expected);
        QCOMPARE(describe(messengerPopActionFromVariant(result)), expected);
    }

    // What a QML page pops (a JavaScript object) reads the same, both ways round.
    void popResultsFromQml()
    {
        QJSEngine engine;
        // The parentheses make the braces an object literal; without them JavaScript would read a
        // block.
        const QVariant close = engine.evaluate(QStringLiteral("({ action: 'closeDialog' })")).toVariant();
        QCOMPARE(describe(messengerPopActionFromVariant(close)), QStringLiteral("close"));
        const QVariant transfer
            = engine
                  .evaluate(
                      QStringLiteral("({ action: 'transferDialog', toManagerId: 'm-2', message: 'Hi' })"))
                  .toVariant();
        QCOMPARE(describe(messengerPopActionFromVariant(transfer)), QStringLiteral("transfer to m-2: Hi"));
        // Here the C++ action goes to a variant and back. The empty message checks that a transfer
        // without text survives the trip as a transfer.
        for (const MessengerPopAction &action :
            { MessengerPopAction(CloseDialog {}), MessengerPopAction(TransferDialog { "m-3", "" }) }) {
            // Both sides go through describe, so the actions are compared by kind, manager id and
            // message.
            QCOMPARE(describe(messengerPopActionFromVariant(QVariant(messengerPopActionToVariant(action)))),
                describe(action));
        }
    }
};

// The moc include has to follow the class, because the generated code needs its full definition
// and the class is declared in this source file, not in a header.
QTEST_MAIN(TstMessengerListItems)
#include "tst_messenger_list_items.moc"
