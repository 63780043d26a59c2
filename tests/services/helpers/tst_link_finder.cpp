// The links of message texts: the finds the chat has always made (a table of them, then the
// three link patterns themselves as the reference for generated texts), and hostile texts of
// 100 KB on which a backtracking search took minutes.
#include "services/helpers/link_finder.h"

#include <QRegularExpression>
#include <QTest>

#include <random>

using qv::LinkFinder;

namespace {

/// Each find as "text|target" ("text|" for a find that stays plain).
QStringList findsOf(const QString &text)
{
    QStringList out;
    for (const LinkFinder::Link &link : LinkFinder::find(text)) {
        // Offsets count UTF-16 units, as QString does, so an emoji before a link moves its start
        // by two. Only the text cut out here and the order of the finds get compared, not the
        // numbers themselves.
        const QString found = text.mid(link.start, link.length);
        out << found + u'|' + (link.kind ? LinkFinder::targetOf(*link.kind, found) : QString());
    }
    return out;
}

// The chat's link patterns as it has always searched them: one alternation, leftmost first,
// Unicode classes, any case; each find named by the first pattern that matches inside it.
const QString kEmail = QStringLiteral(R"(\b[\w\.-]+@[\w\.-]+\.\w{2,4}\b)");
// An optional one or two digit country part, then groups of three, three and four digits, each gap
// holding at most one separator. That makes 10 to 12 digits: "+38 067 123 4567" splits into +38,
// 067, 123 and 4567. No word boundary is asked for, so a find can stop inside a longer run of
// digits.
const QString kPhone
    = QStringLiteral(R"((\+?( |-|\.)?\d{1,2}( |-|\.)?)?(\(?\d{3}\)?|\d{3})( |-|\.)?(\d{3}( |-|\.)?\d{4}))");

QString webPattern()
{
    // The space closing each piece but the last keeps the words at the seams apart. Use single
    // spaces only: split keeps empty parts, and an empty ending would make "x." a find in "x.foo".
    const QString endings = QStringLiteral(
        "com net org edu gov mil aero asia biz cat coop info int jobs xyz online site tech store mobi "
        "museum name post pro tel travel dev app blog design digital cloud media chat finance world group "
        "today news team center zone company xxx ac ad ae af ag ai al am an ao aq ar as at au aw ax az ba bb "
        "bd be bf bg bh bi bj bm bn bo br bs bt bv bw by bz ca cc cd cf cg ch ci ck cl cm cn co cr cs cu cv "
        "cx cy cz dd de dj dk dm do dz ec ee eg eh er es et eu fi fj fk fm fo fr ga gb gd ge gf gg gh gi gl "
        "gm gn gp gq gr gs gt gu gw gy hk hm hn hr ht hu id ie il im in io iq ir is it je jm jo jp ke kg kh "
        "ki km kn kp kr kw ky kz la lb lc li lk lr ls lt lu lv ly ma mc md me mg mh mk ml mm mn mo mp mq mr "
        "ms mt mu mv mw mx my mz na nc ne nf ng ni nl no np nr nu nz om pa pe pf pg ph pk pl pm pn pr ps pt "
        "pw py qa re ro rs ru rw sa sb sc sd se sg sh si sj ja sk sl sm sn so sr ss st su sv sx sy sz tc td "
        "tf tg th tj tk tl tm tn to tp tr tt tv tw tz ua ug uk us uy uz va vc ve vg vi vn vu wf ws ye yt yu "
        "za zm zw");
    // The boundary after the ending makes the order of the list irrelevant: where "na" matches
    // only the start of "name", the search goes on to the longer entry. A path must open with a
    // slash or question mark and runs to white space, an angle bracket or a quote.
    return QStringLiteral(R"(\b((https?:\/\/)?(www\.)?([\w\-]+\.)+()")
        // Not a raw string: the code generator of Qt 6.4 loses its way in one holding a quote.
        + endings.split(u' ').join(u'|') + QStringLiteral(")\\b([\\/?][^\\s<>\"']*)?)");
}

QStringList patternFindsOf(const QString &text)
{
    // All four expressions must share these options, since a find of the joined one is searched
    // again by the single ones. The Unicode option widens \w, \d and \b beyond ASCII, which the
    // Cyrillic, Chinese and Arabic-Indic rows depend on.
    const auto options
        = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
    static const QRegularExpression joined(
        u'(' + kEmail + u'|' + webPattern() + u'|' + kPhone + u')', options);
    static const QRegularExpression email(kEmail, options);
    static const QRegularExpression web(webPattern(), options);
    static const QRegularExpression phone(kPhone, options);
    // Same order as in the joined pattern; the loop below stops at the first rule that matches, so
    // changing the order changes the kind of mixed finds.
    const std::pair<const QRegularExpression *, LinkFinder::Kind> rules[]
        = { { &email, LinkFinder::Kind::email }, { &web, LinkFinder::Kind::url },
              { &phone, LinkFinder::Kind::phone } };
    QStringList out;
    auto matches = joined.globalMatch(text);
    // Each search goes on where the last find ended, so finds never overlap and come in text
    // order.
    while (matches.hasNext()) {
        const QString found = matches.next().captured();
        QString target;
        for (const auto &[rule, kind] : rules) {
            if (rule->match(found).hasMatch()) {
                target = LinkFinder::targetOf(kind, found);
                break;
            }
        }
        // When no rule matches, the target stays empty and the entry has the same "text|" form
        // that findsOf gives a find without a kind.
        out << found + u'|' + target;
    }
    return out;
}

// Repeats the unit up to exactly the given size, cutting the last copy if it does not fit. The
// unit must not be empty, or the loop would never end.
QString repeated(const QString &unit, qsizetype size)
{
    QString text;
    // The last copy may run past the size by less than one unit before it is cut, so the room for
    // it is reserved as well.
    text.reserve(size + unit.size());
    while (text.size() < size)
        text += unit;
    text.truncate(size);
    return text;
}

} // namespace

// Qt Test runs each test slot once for every row of its "_data" slot. The table and the generated
// texts are checked against the patterns above; the hostile texts are checked only by the number
// of finds and the start of the first, because the patterns would take too long on them.
class TestLinkFinder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void todaysFinds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("finds");
        // Takes the cells in the order of the columns above; an empty list says that the text
        // holds no link.
        const auto row = [](const char *name, const QString &text, const QStringList &finds) {
            QTest::newRow(name) << text << finds;
        };
        row("e-mail in a sentence", "write to anna.k@example.com today",
            { "anna.k@example.com|mailto:anna.k@example.com" });
        row("bare domain with path", "see example.com/a/b?x=1 now",
            { "example.com/a/b?x=1|http://example.com/a/b?x=1" });
        row("https unchanged", "go https://shop.example.org/x",
            { "https://shop.example.org/x|https://shop.example.org/x" });
        row("country code", "visit www.example.ua please", { "www.example.ua|http://www.example.ua" });
        row("phone with plus", "call +38 067 123 4567", { "+38 067 123 4567|tel:+38 067 123 4567" });
        row("phone plain", "call 067-123-4567", { "067-123-4567|tel:067-123-4567" });
        row("unknown ending", "the file report.invalid is gone", {});
        row("no dot", "hello there", {});
        // Five digits, where a phone number needs at least ten.
        row("short number", "room 12345", {});
        row("any case", "Mail ANNA@EXAMPLE.COM or Visit WWW.EXAMPLE.COM",
            { "ANNA@EXAMPLE.COM|mailto:ANNA@EXAMPLE.COM", "WWW.EXAMPLE.COM|http://WWW.EXAMPLE.COM" });
        row("upper-case scheme", "HTTPS://EXAMPLE.COM/A", { "HTTPS://EXAMPLE.COM/A|HTTPS://EXAMPLE.COM/A" });
        // A find is named by the first pattern found inside it: an address in a path makes the
        // whole find an e-mail link.
        row("e-mail inside a path", "see example.com/a@b.com",
            { "example.com/a@b.com|mailto:example.com/a@b.com" });
        row("phones with brackets and dots", "(067) 123-4567 or 067.123.4567",
            { "(067) 123-4567|tel:(067) 123-4567", "067.123.4567|tel:067.123.4567" });
        row("+1 (555)", "+1 (555) 123-4567", { "+1 (555) 123-4567|tel:+1 (555) 123-4567" });
        row("user in an address", "http://user@example.com", { "user@example.com|mailto:user@example.com" });
        row("path ends at a quote", "https://example.com/path?q=\"x\" rest",
            { "https://example.com/path?q=|https://example.com/path?q=" });
        row("many labels", "a.b.c.d.e.f.com", { "a.b.c.d.e.f.com|http://a.b.c.d.e.f.com" });
        row("www as the only label", "www.com", { "www.com|http://www.com" });
        row("ending must be whole", "x.comma", {});
        // Labels are taken greedily: "x.co." becomes the labels and "uk" the ending, so the find
        // does not stop at "x.co".
        row("two endings", "x.co.uk/p", { "x.co.uk/p|http://x.co.uk/p" });
        // Taken as 12, 345, 678 and 9012; the one digit left over is too short for another find.
        row("thirteen digits", "1234567890123", { "123456789012|tel:123456789012" });
        row("subdomains of an address", "ask bob@mail.example.co.uk!",
            { "bob@mail.example.co.uk|mailto:bob@mail.example.co.uk" });
        row("address ending too short", "bad@x.c", {});
        // Four letters would fit, but a fifth follows them, so the word boundary fails.
        row("address ending too long", "bad@x.abcde", {});
        row("no ending", "http://localhost/x", {});
        row("full stop after", "see example.com. Next", { "example.com|http://example.com" });
        row("in angle brackets", "<example.com>", { "example.com|http://example.com" });
        // Nine digits: with 345 and 6789 as the last groups, only two remain where the first group
        // needs three.
        row("dotted numbers", "price 12.345.6789", {});
        row("hyphen in a label", "a-b.com", { "a-b.com|http://a-b.com" });
        // A find has to start at a word boundary, and a hyphen at the start of the text has none
        // before it. The underscore of the next row is a word character and stays.
        row("leading hyphen", "-x.com", { "x.com|http://x.com" });
        row("underscore", "_x.com", { "_x.com|http://_x.com" });
        row("hyphen after the ending", "example.com-foo", { "example.com|http://example.com" });
        row("Cyrillic label", QString::fromUtf8("пример.com"),
            { QString::fromUtf8("пример.com|http://пример.com") });
        row("Cyrillic ending", QString::fromUtf8("пример.рф"), {});
        row("Chinese path", QString::fromUtf8("中文.com/路径"),
            { QString::fromUtf8("中文.com/路径|http://中文.com/路径") });
        // The same kind of ending is refused in a web address, as "рф" above shows, because only
        // those are checked against the list.
        row("Chinese ending of an address", QString::fromUtf8("e@mail.中国"),
            { QString::fromUtf8("e@mail.中国|mailto:e@mail.中国") });
        row("Arabic-Indic digits", QString::fromUtf8("١٢٣٤٥٦٧٨٩٠"),
            { QString::fromUtf8("١٢٣٤٥٦٧٨٩٠|tel:١٢٣٤٥٦٧٨٩٠") });
        // The plus sign is not allowed in an address, so it splits the text. The part before it is
        // a web address in its own right, "name" being a listed ending.
        row("plus in an address", "user.name+tag@example.com",
            { "user.name|http://user.name", "tag@example.com|mailto:tag@example.com" });
        row("two addresses", "a@b.co,c@d.org", { "a@b.co|mailto:a@b.co", "c@d.org|mailto:c@d.org" });
        row("query", "www.example.com?x=1&y=2 z",
            { "www.example.com?x=1&y=2|http://www.example.com?x=1&y=2" });
        row("other scheme", "ftp://example.com/x", { "example.com/x|http://example.com/x" });
        row("addresses of numbers", "192.168.0.1", {});
        // The Kelvin sign equals "k" when case is ignored by Unicode rules, which makes this the
        // listed ending "kz". The long s of the next row stands for the "s" of "site" in the same
        // way.
        row("Kelvin sign", QString::fromUtf8("x.\u212Az"),
            { QString::fromUtf8("x.\u212Az|http://x.\u212Az") });
        row("long s", QString::fromUtf8("x.\u017Fite"),
            { QString::fromUtf8("x.\u017Fite|http://x.\u017Fite") });
        row("emoji before", QString::fromUtf8("😀example.com😀"), { "example.com|http://example.com" });
        // This letter lies outside the basic plane and takes two UTF-16 units, so a search looking
        // at single units would not see a word character.
        row("mathematical letters", QString::fromUtf8("𝐀.com"), { QString::fromUtf8("𝐀.com|http://𝐀.com") });
    }

    void todaysFinds()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, finds);
        QCOMPARE(findsOf(text), finds);
        // The table is what the patterns find.
        QCOMPARE(patternFindsOf(text), finds);
    }

    // Texts made of the fragments links are made of, in every order: the finds are the patterns'
    // finds, position by position.
    void sameFindsAsThePatterns_data()
    {
        QTest::addColumn<QStringList>("fragments");
        // The greatest number of fragments put together in one text, not a length in characters.
        QTest::addColumn<int>("longest");
        QTest::newRow("characters") << QStringList { "a", "k", ".", "-", "@", "1", "2", " ", "/", "w", "c",
            "o", "m", "(", ")", "+", "h", "t", "p", "s", ":", "\u212A", "\u017F" }
                                    << 14;
        QTest::newRow("words") << QStringList { "www.", "http://", "https://", "HTTP://", "co", "com", "ua",
            "info", "a", "b", ".", "-", "@", "/", "?x=1", " ", "'", "\"", "<", "\n", "_",
            QString::fromUtf8("é"), QString::fromUtf8("中"), QString::fromUtf8("😀"), QString::fromUtf8("𝐀"),
            QString::fromUtf8("\u00a0"), QString::fromUtf8("\u2028"), "CoM", "@b.c" }
                               << 30;
        // Adds an Arabic-Indic three to the ASCII digits, and "x.co" so that web addresses and
        // phone numbers compete for the same text.
        QTest::newRow("numbers") << QStringList { "1", "2", "12", "123", "4567", "(", ")", "+", " ", "-", ".",
            "a", "@", "x.co", QString::fromUtf8("\u0663") }
                                 << 16;
    }

    void sameFindsAsThePatterns()
    {
        QFETCH(QStringList, fragments);
        QFETCH(int, longest);
        // The fixed seed and the plain remainder below give the same texts on every platform, so a
        // failure can be repeated. Each row of data starts again from this seed.
        std::mt19937 random(20260105);
        for (int i = 0; i < 6000; ++i) {
            QString text;
            const int count = 1 + int(random() % unsigned(longest));
            for (int j = 0; j < count; ++j)
                text += fragments[int(random() % unsigned(fragments.size()))];
            const QStringList expected = patternFindsOf(text);
            const QStringList found = findsOf(text);
            // Compared by hand first, so that the text is printed only when the lists differ.
            // QCOMPARE then leaves the slot at the first such text.
            if (found != expected) {
                qWarning("text: \"%s\"", qPrintable(text));
                QCOMPARE(found, expected);
            }
        }
    }

    // Texts on which a backtracking search takes time that grows with the square of the text
    // (and far worse for the web pattern): each is 100 KB.
    void hostileTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        constexpr qsizetype size = 100LL * 1024;
        QTest::newRow("1.1.1.") << repeated(QStringLiteral("1."), size) << 0 << QString();
        QTest::newRow("www.a.") << repeated(QStringLiteral("www.a"), size) << 0 << QString();
        QTest::newRow("a@a@a@") << repeated(QStringLiteral("a@"), size) << 0 << QString();
        // The only ending stands after 51200 labels, and the whole text is one find. The last
        // column holds just the beginning expected of it.
        QTest::newRow("a.a.a. then com")
            << repeated(QStringLiteral("a."), size) + QStringLiteral("com") << 1 << QStringLiteral("a.");
        QTest::newRow("a-a-a-") << repeated(QStringLiteral("a-"), size) << 0 << QString();
        QTest::newRow("+1 (+1 (") << repeated(QStringLiteral("+1 ("), size) << 0 << QString();
        // Each find takes the full twelve digits: 102400 / 12 gives 8533 finds, and the four
        // digits left over are too few for another.
        QTest::newRow("digits") << repeated(QStringLiteral("1"), size) << int(size / 12)
                                << QStringLiteral("111111111111");
        QTest::newRow("addresses") << repeated(QStringLiteral("x@y.com "), size) << int(size / 8)
                                   << QStringLiteral("x@y.com");
        QTest::newRow("one long path")
            << QStringLiteral("example.com/") + repeated(QStringLiteral("a/b?"), size) << 1
            << QStringLiteral("example.com/a/b?");
        // Every label after the sign is one letter long, so no dot is followed by an ending of two
        // to four.
        QTest::newRow("dots after @")
            << QStringLiteral("a@") + repeated(QStringLiteral("b."), size) << 0 << QString();
    }

    void hostileTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, first);
        const QList<LinkFinder::Link> links = LinkFinder::find(text);
        QCOMPARE(links.size(), qsizetype(count));
        // An empty list has no first element; the count compared above ensures there is one here.
        if (count > 0)
            QVERIFY(text.mid(links.first().start, links.first().length).startsWith(first));
    }

    // A lone surrogate (text that is not valid UTF-16) hides none of the links around it.
    void loneSurrogate()
    {
        // Compared with a written list only: PCRE2 refuses a subject that is not valid UTF-16, so
        // the patterns cannot act as the reference here.
        QString text = QStringLiteral("write a@b.com ");
        text += QChar(0xD800);
        text += QStringLiteral(" or example.com");
        QCOMPARE(findsOf(text), (QStringList { "a@b.com|mailto:a@b.com", "example.com|http://example.com" }));
    }
};

QTEST_GUILESS_MAIN(TestLinkFinder)
#include "tst_link_finder.moc"
