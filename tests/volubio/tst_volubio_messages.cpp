// Message rendering: links in message texts, which links open, day separators, and which
// tile and glyph an attachment gets.
#include "volubio/messages/chat_dates.h"
#include "volubio/messages/chat_media_item.h"
#include "volubio/messages/message_text.h"

#include <QTest>

using qv::ChatMediaItem;
using qv::MessageText;
using Tile = qv::ChatMediaItem::Tile;

// Checks how a text is split into spans and styled, which links are refused, when a day separator
// is due and how it reads, and what tile and glyph an attachment gets. A method ending in _data
// fills a table, and QTest runs the method of the same name without that ending once for each row,
// where QFETCH reads the columns. The tests share no state, so their order does not matter. Tile
// is declared to the meta-type system because the expected tile is itself a column value.
Q_DECLARE_METATYPE(Tile)

class TestVolubioMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linksInText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("target");
        // The dot inside "anna.k" belongs to the address and the space ends it. The mailto: prefix
        // goes into the target only, so the visible text stays as typed.
        QTest::newRow("e-mail in a sentence") << "write to anna.k@example.com today"
                                              << "anna.k@example.com"
                                              << "mailto:anna.k@example.com";
        QTest::newRow("bare domain with path") << "see example.com/a/b?x=1 now"
                                               << "example.com/a/b?x=1"
                                               << "http://example.com/a/b?x=1";
        QTest::newRow("https unchanged") << "go https://shop.example.org/x"
                                         << "https://shop.example.org/x"
                                         << "https://shop.example.org/x";
        QTest::newRow("country code") << "visit www.example.ua please"
                                      << "www.example.ua"
                                      << "http://www.example.ua";
        // The target keeps the number exactly as typed, spaces and dashes included; nothing is
        // normalised after tel:.
        QTest::newRow("phone with plus") << "call +38 067 123 4567"
                                         << "+38 067 123 4567"
                                         << "tel:+38 067 123 4567";
        QTest::newRow("phone plain") << "call 067-123-4567"
                                     << "067-123-4567"
                                     << "tel:067-123-4567";
    }

    void linksInText()
    {
        QFETCH(QString, text);
        QFETCH(QString, link);
        QFETCH(QString, target);
        const auto spans = MessageText::parse(text);
        QString joined;
        bool found = false;
        for (const auto &span : spans) {
            // Plain spans are joined as well as linked ones, so the result can be held against the
            // whole input below.
            joined += span.text;
            if (!span.target.isEmpty()) {
                // Compared for each span that has a target, so a second, unexpected link in the
                // same text fails too.
                QCOMPARE(span.text, link);
                QCOMPARE(span.target, target);
                found = true;
            }
        }
        // If no link were found, the comparisons in the loop would never run and the row would
        // pass without this check.
        QVERIFY(found);
        QCOMPARE(joined, text); // nothing lost or added
    }

    void plainWordsStayPlain_data()
    {
        QTest::addColumn<QString>("text");
        // "report.invalid" has the shape of a domain, so a dot between two words is not enough to
        // make a link.
        QTest::newRow("unknown ending") << "the file report.invalid is gone";
        QTest::newRow("no dot") << "hello there";
        // Digits alone do not make a phone number: five are too few, while the ten of 067-123-4567
        // are linked.
        QTest::newRow("short number") << "room 12345";
    }

    void plainWordsStayPlain()
    {
        QFETCH(QString, text);
        const auto spans = MessageText::parse(text);
        // The size is compared first because a failed QCOMPARE leaves the method, so spans[0] is
        // not read from an empty list.
        QCOMPARE(spans.size(), 1);
        QVERIFY(spans[0].target.isEmpty());
    }

    void styledTextEscapesMarkup()
    {
        const QString styled = MessageText::toStyledText(QStringLiteral("<b>hi</b> & bye\nsee example.com"));
        // Markup characters become entities and the line break becomes <br>, so the only tags in
        // the result are those the styling adds itself.
        QVERIFY(styled.startsWith(QStringLiteral("&lt;b&gt;hi&lt;/b&gt; &amp; bye<br>see ")));
        QVERIFY(styled.contains(QStringLiteral("<a href=\"http://example.com\">example.com</a>")));
        // An address made to break out of its attribute stays inside it.
        const QString hostile = MessageText::toStyledText(QStringLiteral("x@y.com\"onclick=\"a"));
        // A raw quote would end the href value and turn onclick into an attribute of its own. An
        // escaped quote before the word passes this check.
        QVERIFY(!hostile.contains(QStringLiteral("\"onclick")));
    }

    // Links of messages open only for http, https and mailto (those go to the desktop and
    // are not opened here); a phone's link is handed back to the view.
    void otherLinksAreNotOpened_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("tel") << "tel:+380671234567";
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("javascript") << "javascript:alert(1)";
        QTest::newRow("smb") << "smb://host/share";
        QTest::newRow("no scheme") << "example.com";
    }

    void otherLinksAreNotOpened()
    {
        QFETCH(QString, link);
        // The refusal comes back as false, with no object given as the first argument.
        QCOMPARE(MessageText::openLink(nullptr, link), false);
        // The number comes back without its tel: prefix, and a link of another scheme gives an
        // empty string, so the caller can tell the two apart.
        QCOMPARE(MessageText::phoneOf(QStringLiteral("tel:+380671234567")), QStringLiteral("+380671234567"));
        QCOMPARE(MessageText::phoneOf(QStringLiteral("http://x")), QString());
    }

    void daySeparators()
    {
        // The two times are two minutes apart but on different dates, so the calendar day decides
        // and not the time passed: 00:01 to 01:01 on one day gives no separator.
        const QDateTime late(QDate(2026, 3, 4), QTime(23, 59));
        const QDateTime early(QDate(2026, 3, 5), QTime(0, 1));
        QVERIFY(qv::ChatDates::startsNewDay(late, early));
        QVERIFY(!qv::ChatDates::startsNewDay(early, early.addSecs(3600)));
        // A default-made QDateTime is invalid. With no valid earlier time the message counts as
        // starting a day.
        QVERIFY(qv::ChatDates::startsNewDay(QDateTime(), early));
    }

    void separatorTexts_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("pattern");
        // The rows are reckoned from this moment, so it must stay equal to the one in
        // separatorTexts().
        const QDateTime now(QDate(2026, 12, 17), QTime(15, 0)); // a Thursday
        QTest::newRow("today") << now.addSecs(-3600) << "HH:mm";
        // This is Wednesday 16 December, in the same week as the Thursday whether weeks start on
        // Sunday or Monday.
        QTest::newRow("yesterday, same week") << now.addDays(-1) << "ddd HH:mm";
        // Ten days back is Monday 7 December: the month is the same but the week is not, so the
        // weekday gives way to day and month.
        QTest::newRow("earlier week this month") << now.addDays(-10) << "dd MMM HH:mm";
        QTest::newRow("other month") << now.addMonths(-2) << "dd MMM HH:mm";
        // 17 December 2025 shares day and month with now, so the year alone brings the longer
        // pattern.
        QTest::newRow("other year") << now.addYears(-1) << "dd MMM yyyy, HH:mm";
    }

    void separatorTexts()
    {
        QFETCH(QDateTime, date);
        QFETCH(QString, pattern);
        const QDateTime now(QDate(2026, 12, 17), QTime(15, 0));
        // The expected text is formatted with the default locale, so names of days and months
        // follow the machine's language instead of being fixed here.
        QCOMPARE(qv::ChatDates::separatorText(date, now), QLocale().toString(date, pattern));
    }

    void tileAndGlyph_data()
    {
        QTest::addColumn<QVariantMap>("fields");
        QTest::addColumn<Tile>("tile");
        QTest::addColumn<int>("glyph");
        QTest::newRow("error wins over processing")
            << QVariantMap { { "type", "image" }, { "error", "Failed" }, { "isProcessing", true } }
            << Tile::error << 0xE80C;
        QTest::newRow("processing") << QVariantMap { { "type", "file" }, { "isProcessing", true } }
                                    << Tile::processing << 0xE80B;
        QTest::newRow("picture") << QVariantMap { { "type", "image" }, { "url", "/m/a.png" },
            { "fileName", "a.png" } }
                                 << Tile::picture << 0xE805;
        // The ending is matched without regard to case. The tile falls back to a file, but the
        // glyph stays the picture's 0xE805.
        QTest::newRow("upper-case SVG is a file")
            << QVariantMap { { "type", "image" }, { "url", "/m/a.SVG" }, { "fileName", "LOGO.SVG" } }
            << Tile::file << 0xE805;
        QTest::newRow("no url yet") << QVariantMap { { "type", "image" }, { "fileName", "a.png" } }
                                    << Tile::placeholder << 0xE805;
        // Same tile as a picture without a url, but the upload changes the glyph from 0xE805 to
        // 0xE80A.
        QTest::newRow("uploading picture")
            << QVariantMap { { "type", "image" }, { "isUploading", true }, { "progress", 0.4 } }
            << Tile::placeholder << 0xE80A;
        QTest::newRow("sticker") << QVariantMap { { "type", "image" }, { "url", "/m/s.tgs" },
            { "isLottie", true } }
                                 << Tile::sticker << 0xE805;
        // The glyph follows the type, image, and not the MIME kind, or it would be the video's
        // 0xE807.
        QTest::newRow("webm sticker not played") << QVariantMap { { "type", "image" }, { "url", "/m/s.webm" },
            { "mimeKind", "video" }, { "mimeExtension", "webm" } }
                                                 << Tile::file << 0xE805;
        QTest::newRow("video") << QVariantMap { { "type", "video" }, { "url", "/m/v.mp4" } } << Tile::file
                               << 0xE807;
        QTest::newRow("audio") << QVariantMap { { "type", "audio" } } << Tile::file << 0xE801;
        // For the general type "file" the MIME kind does choose the glyph: 0xE801, as for audio,
        // instead of 0xE811.
        QTest::newRow("file that is audio")
            << QVariantMap { { "type", "file" }, { "mimeKind", "audio" } } << Tile::file << 0xE801;
        QTest::newRow("plain file") << QVariantMap { { "type", "file" } } << Tile::file << 0xE811;
        QTest::newRow("downloadable")
            << QVariantMap { { "type", "file" }, { "isDownloadable", true } } << Tile::file << 0xE802;
    }

    void tileAndGlyph()
    {
        QFETCH(QVariantMap, fields);
        QFETCH(Tile, tile);
        QFETCH(int, glyph);
        const ChatMediaItem item = ChatMediaItem::fromMap(fields);
        QCOMPARE(item.tile(), tile);
        // The table holds the glyph as a number. The values fit in 16 bits, so one QChar makes the
        // whole string.
        QCOMPARE(item.glyph(), QString(QChar(glyph)));
    }
};

QTEST_MAIN(TestVolubioMessages)
#include "tst_volubio_messages.moc"
