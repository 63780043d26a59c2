/*
 * Feeds fixed SIP messages, header values, URIs, digest challenges and SDP bodies to the qv
 * parsing functions and compares what comes back. The raw messages are put together from the
 * constants and the two helpers in the unnamed namespace, or written out in place. Most checks are
 * table-driven: a slot ending in _data fills a table, and QtTest then runs the slot of the same
 * name once per row, where QFETCH and QTEST look up columns by name and type. The slots share no
 * state beyond those constants, so a row can be added or changed without touching other tests.
 * Refused input matters as much as accepted input here, since the tables also fix which refusals
 * still count as requests and which status answers them.
 */
#include "sip/sip_digest.h"
#include "sip/sip_grammar.h"
#include "sip/sip_header_check.h"
#include "sip/sip_message.h"
#include "sip/sip_sdp.h"

#include <QTest>

using namespace qv;

namespace {

// Content-Length is 4 because the body is v=0 and a single LF, so an edit to the body has to
// change the number too. The From name holds escaped quotes and a comma, which readsTypicalInvite
// relies on for its unescaping and list checks.
const QByteArray typicalInvite
    = "INVITE sip:bob@biloxi.example.com SIP/2.0\r\n"
      "Via: SIP/2.0/WSS df7jal23ls0d.invalid;branch=z9hG4bKasudf;rport\r\n"
      "Max-Forwards: 70\r\n"
      "To: Bob <sip:bob@biloxi.example.com>\r\n"
      "From: \"Alice \\\"A\\\", Sales\" <sip:alice@atlanta.example.com>;tag=1928301774\r\n"
      "Call-ID: a84b4c76e66710@pc33.atlanta.example.com\r\n"
      "CSeq: 314159 INVITE\r\n"
      "Contact: <sip:alice@df7jal23ls0d.invalid;transport=ws>\r\n"
      "X-Uniqueid: 1700000000.42\r\n"
      "Content-Type: application/sdp\r\n"
      "Content-Length: 4\r\n"
      "\r\n"
      "v=0\n";

// The headers must bring their own CRLF after the last line. The CRLF added here then forms the
// blank line that ends the header part, and the body follows untouched, without any Content-Length
// being added.
QByteArray withHeaders(const QByteArray &startLine, const QByteArray &headers, const QByteArray &body = {})
{
    return startLine + "\r\n" + headers + "\r\n" + body;
}

// CSeq is left out on purpose of the tables: its method has to agree with the start line, so a
// caller adds one that fits, or one that does not. There is no Content-Length either. Rows that
// drop or change a line do so by exact text replacement, so rewording a line here turns those
// replacements into no-ops.
const QByteArray baseHeaders = "Via: SIP/2.0/WS h.invalid;branch=z9hG4bK1\r\n"
                               "From: <sip:a@x>;tag=1\r\n"
                               "To: <sip:b@x>\r\n"
                               "Call-ID: c1\r\n";

// A message as RFC 4475 writes it: LF line ends here (CRLF on the wire), "@LEN@" for the
// body's length, "@SP@" for a blank that must not get lost at a line end, and "@BEL@",
// "@NUL@", "@DEL@", "@BOM@" for bytes a source file should not hold.
QByteArray torture(const char *text, const QByteArray &body = {})
{
    // This constructor reads up to the first NUL, so a real NUL in the text would cut the message
    // short. That is why the text carries a marker, replaced only after the conversion.
    QByteArray raw(text);
    // The text must hold bare LF only, as an existing CRLF would become CR CR LF. The body is not
    // part of raw yet, so its own line ends stay as they are.
    raw.replace("\n", "\r\n");
    // The length counts bytes, not characters. With tortureSdp as the body the marker becomes 152,
    // and with the default empty body it becomes 0.
    raw.replace("@LEN@", QByteArray::number(body.size()));
    raw.replace("@SP@", " ");
    raw.replace("@BEL@", "\x07");
    // The replacement is built with an explicit size of one. Written as a string literal it would
    // count as empty, and the marker would vanish instead of turning into a NUL byte.
    raw.replace("@NUL@", QByteArray(1, '\0'));
    raw.replace("@DEL@", "\x7f");
    // These three bytes are the UTF-8 form of U+FEFF.
    raw.replace("@BOM@", "\xef\xbb\xbf");
    // Appending the body last keeps it out of the replacements above, so a body may contain LF or
    // marker text and still match the length written into the headers.
    return raw + body;
}

// The lines already end in CRLF because torture() does not convert the body. They add up to 152
// bytes, a number no row spells out since the marker is filled in from the size.
const QByteArray tortureSdp = "v=0\r\n"
                              "o=mhandley 29739 7272939 IN IP4 192.0.2.15\r\n"
                              "s=-\r\n"
                              "c=IN IP4 192.0.2.15\r\n"
                              "t=0 0\r\n"
                              "m=audio 49217 RTP/AVP 0 12\r\n"
                              "m=video 3227 RTP/AVP 31\r\n"
                              "a=rtpmap:31 LPC\r\n";

// RFC 4475 3.1.1.2: every character class the grammar allows, and BEL, NUL and DEL as
// quoted-pairs in the To display name
const char *const wideRangeOfCharacters
    = "!interesting-Method0123456789_*+`.%indeed'~ "
      "sip:1_unusual.URI~(to-be!sure)&isn't+it$/crazy?,/"
      ";;*:&it+has=1,weird!*pas$wo~d_too.(doesn't-it)@example.com SIP/2.0\n"
      "Via: SIP/2.0/TCP host1.example.com;branch=z9hG4bK-.!%66*_+`'~\n"
      "To: \"BEL:\\@BEL@ NUL:\\@NUL@ DEL:\\@DEL@\" "
      "<sip:1_unusual.URI~(to-be!sure)&isn't+it$/crazy?,/;;*@example.com>\n"
      "From: token1~` token2'+_ token3*%!.- "
      "<sip:mundane@example.com>;fromParam''~+*_!.-%=\"работающий\";tag=_token~1'+`*%!-.\n"
      "Call-ID: intmeth.word%ZK-!.*_+'@word`~)(><:\\/\"][?}{\n"
      "CSeq: 139122385 !interesting-Method0123456789_*+`.%indeed'~\n"
      "Max-Forwards: 255\n"
      "extensionHeader-!.%*+_`'~:@BOM@大停電\n"
      "Content-Length: 0\n"
      "\n";

} // namespace

// QtTest finds the private slots through the meta-object and pairs a table with its test by name
// alone. Renaming one of a pair without the other leaves the test without its rows, and QFETCH
// then has nothing to fetch.
class TestSipParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parses_data();
    void parses();
    void judgesTortureMessages_data();
    void judgesTortureMessages();
    void readsQuotedPairControlsInADisplayName();
    void readsTypicalInvite();
    void readsCompactAndFoldedHeaders();
    void answersWhatIsNeededForA400();
    void writesWhatItReads();
    void splitsLists_data();
    void splitsLists();
    void readsNameAddr_data();
    void readsNameAddr();
    void readsUri_data();
    void readsUri();
    void computesDigest();
    void readsChallenges_data();
    void readsChallenges();
    void checksHeaderValues_data();
    void checksHeaderValues();
    void readsSdpDirection_data();
    void readsSdpDirection();
};

// Rows start from a message that would be accepted and change one thing, so that a refusal can be
// traced to that change. bodySize is compared only for accepted messages, and the 0 in refused
// rows is filler. looksLikeRequest is compared in either case.
void TestSipParser::parses_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("bodySize");
    // Tells a broken request, which can still be answered, from input that is a response or no SIP
    // at all. It can be true although the message is refused.
    QTest::addColumn<bool>("looksLikeRequest");

    // These two go together: the CSeq method repeats the INVITE of the start line. Rows about CSeq
    // or about another method bring their own line instead.
    const QByteArray invite = "INVITE sip:b@x SIP/2.0";
    const QByteArray cseq = "CSeq: 1 INVITE\r\n";
    QTest::newRow("typical INVITE") << typicalInvite << true << 4 << true;
    // Without a Content-Length the body is whatever follows the blank line, here the 3 bytes of
    // abc.
    QTest::newRow("no Content-Length takes the rest")
        << withHeaders(invite, baseHeaders + cseq, "abc") << true << 3 << true;
    // Of the 6 bytes after the blank line only the 2 announced ones become the body. The surplus
    // is dropped and is no reason to refuse the message.
    QTest::newRow("shorter Content-Length cuts the body")
        << withHeaders(invite, baseHeaders + cseq + "Content-Length: 2\r\n", "abcdef") << true << 2 << true;
    // Only 3 of the 20 announced bytes are there. The parser reports an error instead of handing
    // out a body that is shorter than promised.
    QTest::newRow("longer Content-Length")
        << withHeaders(invite, baseHeaders + cseq + "Content-Length: 20\r\n", "abc") << false << 0 << true;
    // The whole value has to be a number. Reading just the leading digits would give 1 and accept
    // the message with a one-byte body.
    QTest::newRow("Content-Length not a number")
        << withHeaders(invite, baseHeaders + cseq + "Content-Length: 1x\r\n", "abc") << false << 0 << true;
    QTest::newRow("negative Content-Length")
        << withHeaders(invite, baseHeaders + cseq + "Content-Length: -1\r\n") << false << 0 << true;
    // The number does not fit into 32 bits, so this row also catches a conversion that wraps or
    // truncates instead of failing.
    QTest::newRow("huge Content-Length")
        << withHeaders(invite, baseHeaders + cseq + "Content-Length: 99999999999999\r\n") << false << 0
        << true;
    // The second line uses the compact name l, so the two are found to clash only if both
    // spellings count as one header. The body has 2 bytes, enough for either value, which leaves
    // the disagreement as the reason to refuse.
    QTest::newRow("two different Content-Length")
        << withHeaders(invite, baseHeaders + cseq + "Content-Length: 1\r\nl: 2\r\n", "ab") << false << 0
        << true;
    // LF alone is accepted as a line end, both after the headers and for the blank line that
    // closes them.
    QTest::newRow("bare LF line ends")
        << QByteArray(withHeaders(invite, baseHeaders + cseq)).replace("\r\n", "\n") << true << 0 << true;
    // Empty lines ahead of the start line are skipped, so the start line need not be the first
    // line of the buffer.
    QTest::newRow("blank lines before the start line")
        << QByteArray("\r\n\r\n" + withHeaders(invite, baseHeaders + cseq)) << true << 0 << true;
    // The replacement works in place, hence the copy of the constant. It has to match the line
    // with its CRLF, or a stray blank line would end the headers early and the row would test
    // something else.
    QTest::newRow("missing Call-ID") << withHeaders(
        invite, QByteArray(baseHeaders).replace("Call-ID: c1\r\n", "") + cseq)
                                     << false << 0 << true;
    QTest::newRow("missing Via") << withHeaders(
        invite, QByteArray(baseHeaders).replace("Via: SIP/2.0/WS h.invalid;branch=z9hG4bK1\r\n", "") + cseq)
                                 << false << 0 << true;
    // Both methods are well formed, and the message is refused only because BYE differs from the
    // INVITE of the start line.
    QTest::newRow("CSeq of another method")
        << withHeaders(invite, baseHeaders + "CSeq: 1 BYE\r\n") << false << 0 << true;
    QTest::newRow("CSeq without number")
        << withHeaders(invite, baseHeaders + "CSeq: INVITE\r\n") << false << 0 << true;
    // 4294967296 is 2 to the power of 32, the first value that no longer fits an unsigned 32-bit
    // number. A wrapping conversion would read it as 0.
    QTest::newRow("CSeq number too big")
        << withHeaders(invite, baseHeaders + "CSeq: 4294967296 INVITE\r\n") << false << 0 << true;
    QTest::newRow("header without colon")
        << withHeaders(invite, baseHeaders + cseq + "Subject hello\r\n") << false << 0 << true;
    // The explicit length keeps the embedded NUL: 9 bytes for the name, colon and blank, 3 for a,
    // NUL and b, and 2 for CRLF make 14. Without it the text would stop after the a.
    QTest::newRow("control character in a value")
        << withHeaders(invite, baseHeaders + cseq + QByteArray("Subject: a\0b\r\n", 14)) << false << 0
        << true;
    // A backslash before a control character makes it legal in a quoted display name, as
    // readsQuotedPairControlsInADisplayName shows. This row keeps that exception from spreading to
    // a Call-ID that merely looks like a quoted string.
    QTest::newRow("quoted-pair control character in a Call-ID")
        << withHeaders(invite, QByteArray(baseHeaders).replace("Call-ID: c1", "Call-ID: \"c\\\x07\"") + cseq)
        << false << 0 << true;
    // The bad byte sits in the continuation line, so the check has to cover folded text as well as
    // the line that carries the header name.
    QTest::newRow("control character in a folded line")
        << withHeaders(invite, baseHeaders + cseq + "Subject: a\r\n b\x01c\r\n") << false << 0 << true;
    QTest::newRow("space inside a header name")
        << withHeaders(invite, baseHeaders + cseq + "Sub ject: a\r\n") << false << 0 << true;
    // Every needed header is present, but the blank line that ends the header part is missing. The
    // message therefore counts as cut off and is refused.
    QTest::newRow("unterminated headers")
        << QByteArray(invite + "\r\n" + baseHeaders + cseq) << false << 0 << true;
    // Another version is refused but still recognised as a request, which is what allows the 505
    // expected in the torture table.
    QTest::newRow("SIP/3.0 request") << withHeaders("INVITE sip:b@x SIP/3.0", baseHeaders + cseq) << false
                                     << 0 << true;
    QTest::newRow("request URI without scheme")
        << withHeaders("INVITE bob SIP/2.0", baseHeaders + cseq) << false << 0 << true;
    // The CSeq repeats the same odd method, so a mismatch cannot be the cause. With a character
    // that no method may contain the line is not even taken for a request, and looksLikeRequest is
    // false.
    QTest::newRow("method with bad characters")
        << withHeaders("INV<ITE sip:b@x SIP/2.0", baseHeaders + "CSeq: 1 INV<ITE\r\n") << false << 0 << false;
    // Methods are judged by their characters and not against a list of known ones. Whether FOO is
    // supported is not the parser's question.
    QTest::newRow("unknown method is fine")
        << withHeaders("FOO sip:b@x SIP/2.0", baseHeaders + "CSeq: 1 FOO\r\n") << true << 0 << true;
    // The opening quote is never closed, so it swallows the angle brackets and no URI is left to
    // find.
    QTest::newRow("From without URI") << withHeaders(invite,
        QByteArray(baseHeaders).replace("From: <sip:a@x>;tag=1", "From: \"unterminated <sip:a@x>") + cseq)
                                      << false << 0 << true;
    QTest::newRow("empty") << QByteArray() << false << 0 << false;
    // Control and non-ASCII bytes in front must lead to a plain refusal with an error text,
    // without being mistaken for a request.
    QTest::newRow("garbage") << QByteArray("\x01\x02\xff\xfe garbage\r\n\r\n") << false << 0 << false;
    QTest::newRow("response") << withHeaders("SIP/2.0 180 Ringing", baseHeaders + cseq) << true << 0 << false;
    // The blank after 200 is part of the line and separates the code from an empty reason phrase.
    QTest::newRow("response with empty reason")
        << withHeaders("SIP/2.0 200 ", baseHeaders + cseq) << true << 0 << false;
    // The code has the required three digits but the value 99, so the range has to be checked
    // apart from the digit count. The row for 700 does the same at the upper end.
    QTest::newRow("response status 99")
        << withHeaders("SIP/2.0 099 Odd", baseHeaders + cseq) << false << 0 << false;
    QTest::newRow("response status 700")
        << withHeaders("SIP/2.0 700 Odd", baseHeaders + cseq) << false << 0 << false;
    // 2000 must not be read as 200 with the last digit left over.
    QTest::newRow("response status 4 digits")
        << withHeaders("SIP/2.0 2000 OK", baseHeaders + cseq) << false << 0 << false;
    QTest::newRow("response status letters")
        << withHeaders("SIP/2.0 abc OK", baseHeaders + cseq) << false << 0 << false;
    QTest::newRow("response missing CSeq")
        << withHeaders("SIP/2.0 200 OK", baseHeaders) << false << 0 << false;
    // The bytes above 0x7f in the name are UTF-8 and must not be caught by the check for control
    // characters.
    QTest::newRow("UTF-8 display name") << withHeaders(invite,
        QByteArray(baseHeaders).replace("From: <sip:a@x>", "From: \"Jürgen Müller\" <sip:a@x>") + cseq)
                                        << true << 0 << true;
}

// Message and error exclude each other: an accepted message leaves the error empty, and a refused
// one has to explain itself. The body is looked at only in the accepted branch, as the optional
// holds nothing otherwise.
void TestSipParser::parses()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, valid);
    QFETCH(int, bodySize);
    QFETCH(bool, looksLikeRequest);
    const SipParseResult result = parseSipMessage(raw);
    QCOMPARE(result.message.has_value(), valid);
    if (valid) {
        QVERIFY(result.error.isEmpty());
        // The cast is needed because QCOMPARE wants the same type on both sides, and the column is
        // an int.
        QCOMPARE(int(result.message->body.size()), bodySize);
    } else {
        QVERIFY(!result.error.isEmpty());
    }
    QCOMPARE(result.looksLikeRequest, looksLikeRequest);
}

// Rows that are read carry the answer 0 as filler, since judgesTortureMessages returns before it
// looks at that column. For refused rows the number decides between a request that gets an answer
// and a response that does not.
void TestSipParser::judgesTortureMessages_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("valid");
    // for a refused request: the answer it gets (400, or 505 for another SIP version);
    // 0 for a message that is no request (dropped without answer)
    QTest::addColumn<int>("answer");

    // --- valid (RFC 4475 3.1.1, 3.2, 3.3): read, whatever the agent answers later ---
    QTest::newRow("3.1.1.1 wsinv: a short tortuous INVITE") << torture(
        "INVITE sip:vivekg@chair-dnrc.example.com;unknownparam SIP/2.0\n"
        "TO :\n"
        " sip:vivekg@chair-dnrc.example.com ;   tag    = 1918181833n\n"
        "from   : \"J Rosenberg \\\\\\\"\"       <sip:jdrosen@example.com>\n"
        "  ;\n"
        "  tag = 98asjd8\n"
        "MaX-fOrWaRdS: 0068\n"
        "Call-ID: wsinv.ndaksdj@192.0.2.1\n"
        "Content-Length   : @LEN@\n"
        "cseq: 0009\n"
        "  INVITE\n"
        "Via  : SIP  /   2.0\n"
        " /UDP\n"
        "    192.0.2.2;branch=390skdjuw\n"
        "s :\n"
        "NewFangledHeader:   newfangled value\n"
        " continued newfangled value\n"
        "UnknownHeaderWithUnusualValue: ;;,,;;,;\n"
        "Content-Type: application/sdp\n"
        "Route:\n"
        " <sip:services.example.com;lr;unknownwith=value;unknown-no-value>\n"
        "v:  SIP  / 2.0  / TCP     spindle.example.com   ;\n"
        "  branch  =   z9hG4bK9ikj8  ,\n"
        " SIP  /    2.0   / UDP  192.168.255.111   ; branch=\n"
        " z9hG4bK30239\n"
        "m:\"Quoted string \\\"\\\"\" <sip:jdrosen@example.com> ; newparam =\n"
        "      newvalue ;\n"
        "  secondparam ; q = 0.33\n"
        "\n",
        tortureSdp) << true << 0;
    // The text contains an escaped BEL, NUL and DEL, UTF-8 bytes and a byte order mark. Being read
    // is only half of the check, because the writer must also reproduce those bytes unharmed.
    QTest::newRow("3.1.1.2 intmeth: wide range of characters, quoted-pair controls")
        << torture(wideRangeOfCharacters) << true << 0;
    // %40 stands for an @ inside the user part. Decoding before the URI is split would yield two @
    // signs and make the host ambiguous, so the escapes have to survive reading and writing as
    // they are.
    QTest::newRow("3.1.1.3 esc01: escapes") << torture(
        "INVITE sip:sips%3Auser%40example.com@example.net SIP/2.0\n"
        "To: sip:%75se%72@example.com\n"
        "From: <sip:I%20have%20spaces@example.net>;tag=938\n"
        "Max-Forwards: 87\n"
        "i: esc01.239409asdfakjkn23onasd0-3234\n"
        "CSeq: 234234 INVITE\n"
        "Via: SIP/2.0/UDP host5.example.net;branch=z9hG4bKkdjuw\n"
        "C: application/sdp\n"
        "Contact:\n"
        "  <sip:cal%6Cer@host5.example.net;%6C%72;n%61me=v%61lue%25%34%31>\n"
        "Content-Length: @LEN@\n"
        "\n",
        tortureSdp) << true << 0;
    // %00 is three printable characters, so the check for control characters does not apply to it.
    // Two Contact lines are fine as well, since that header may repeat.
    QTest::newRow("3.1.1.4 escnull: escaped nulls in URIs") << torture(
        "REGISTER sip:example.com SIP/2.0\n"
        "To: sip:null-%00-null@example.com\n"
        "From: sip:null-%00-null@example.com;tag=839923423\n"
        "Max-Forwards: 70\n"
        "Call-ID: escnull.39203ndfvkjdasfkq3w4otrq0adsfdfnavd\n"
        "CSeq: 14398234 REGISTER\n"
        "Via: SIP/2.0/UDP host5.example.com;branch=z9hG4bKkdjuw\n"
        "Contact: <sip:%00@host5.example.com>\n"
        "Contact: <sip:%00%00@host5.example.com>\n"
        "L:0\n"
        "\n") << true << 0;
    // In methods and header names the percent sign is an ordinary character. The CSeq method
    // matches the start line letter for letter, and C%6Fntact must come through the round trip
    // under that very name.
    QTest::newRow("3.1.1.5 esc02: % that is no escape") << torture(
        "RE%47IST%45R sip:registrar.example.com SIP/2.0\n"
        "To: \"%Z%45\" <sip:resource@example.com>\n"
        "From: \"%Z%45\" <sip:resource@example.com>;tag=f232jadfj23\n"
        "Call-ID: esc02.asdfnqwo34rq23i34jrjasdcnl23nrlknsdf\n"
        "Via: SIP/2.0/TCP host.example.com;branch=z9hG4bK209323\n"
        "Max-Forwards: 70\n"
        "CSeq: 29344 RE%47IST%45R\n"
        "Contact: <sip:alias1@host1.example.com>\n"
        "C%6Fntact: <sip:alias2@host2.example.com>\n"
        "Contact: <sip:alias3@host3.example.com>\n"
        "l: 0\n"
        "\n") << true << 0;
    // The angle bracket itself ends the display name, so no blank is needed to tell caller from
    // the URI.
    QTest::newRow("3.1.1.6 lwsdisp: no blank before <") << torture(
        "OPTIONS sip:user@example.com SIP/2.0\n"
        "To: sip:user@example.com\n"
        "From: caller<sip:caller@example.com>;tag=323\n"
        "Max-Forwards: 70\n"
        "Call-ID: lwsdisp.1234abcd@funky.example.com\n"
        "CSeq: 60 OPTIONS\n"
        "Via: SIP/2.0/UDP funky.example.com;branch=z9hG4bKkdjuw\n"
        "l: 0\n"
        "\n") << true << 0;
    // The user part runs up to the @, so the semicolon in it starts no URI parameter. The Accept
    // list is folded over three lines and has to be joined before it is compared after the round
    // trip.
    QTest::newRow("3.1.1.9 semiuri: ';' in the user part") << torture(
        "OPTIONS sip:user;par=u%40example.net@example.com SIP/2.0\n"
        "To: sip:j_user@example.com\n"
        "From: sip:caller@example.org;tag=33242\n"
        "Max-Forwards: 3\n"
        "Call-ID: semiuri.0ha0isndaksdj\n"
        "CSeq: 8 OPTIONS\n"
        "Accept: application/sdp, application/pkcs7-mime,\n"
        "        multipart/mixed, multipart/signed,\n"
        "        message/sip, message/sipfrag\n"
        "Via: SIP/2.0/UDP 192.0.2.1;branch=z9hG4bKkdjuw\n"
        "l: 0\n"
        "\n") << true << 0;
    // The transport in a Via is not checked against a list. Five Via lines in one message are
    // allowed, and their order has to survive the round trip.
    QTest::newRow("3.1.1.10 transports: varied and unknown transports") << torture(
        "OPTIONS sip:user@example.com SIP/2.0\n"
        "To: sip:user@example.com\n"
        "From: <sip:caller@example.com>;tag=323\n"
        "Max-Forwards: 70\n"
        "Call-ID:  transports.kijh4akdnaqjkwendsasfdj\n"
        "Accept: application/sdp\n"
        "CSeq: 60 OPTIONS\n"
        "Via: SIP/2.0/UDP t1.example.com;branch=z9hG4bKkdjuw\n"
        "Via: SIP/2.0/SCTP t2.example.com;branch=z9hG4bKklasjdhf\n"
        "Via: SIP/2.0/TLS t3.example.com;branch=z9hG4bK2980unddj\n"
        "Via: SIP/2.0/UNKNOWN t4.example.com;branch=z9hG4bKasd0f3en\n"
        "Via: SIP/2.0/TCP t5.example.com;branch=z9hG4bK0a9idfnee\n"
        "l: 0\n"
        "\n") << true << 0;
    // The reason phrase is free text up to the line end, so equals signs, asterisks and UTF-8 are
    // no cause for refusal.
    QTest::newRow("3.1.1.12 unreason: unusual reason phrase") << torture(
        "SIP/2.0 200 = 2**3 * 5**2 но сто девяносто девять - простое\n"
        "Via: SIP/2.0/UDP 192.0.2.198;branch=z9hG4bK1324923\n"
        "Call-ID: unreason.1234ksdfak3j2erwedfsASdf\n"
        "CSeq: 35 INVITE\n"
        "From: sip:user@example.com;tag=11141343\n"
        "To: sip:user@example.edu;tag=2229\n"
        "Content-Length: @LEN@\n"
        "Content-Type: application/sdp\n"
        "Contact: <sip:user@host198.example.com>\n"
        "\n",
        tortureSdp) << true << 0;
    // The blank is written as a marker because it is the last character of the line, where an
    // editor would easily strip it. It divides the code from the empty phrase.
    QTest::newRow("3.1.1.13 noreason: empty reason phrase") << torture(
        "SIP/2.0 100@SP@\n"
        "Via: SIP/2.0/UDP 192.0.2.105;branch=z9hG4bK2398ndaoe\n"
        "Call-ID: noreason.asndj203insdf99223ndf\n"
        "CSeq: 35 INVITE\n"
        "From: <sip:user@example.com>;tag=39ansfi3\n"
        "To: <sip:user@example.edu>;tag=902jndnke3\n"
        "Content-Length: 0\n"
        "Contact: <sip:user@host105.example.com>\n"
        "\n") << true << 0;
    // Nothing follows the z9hG4bK prefix, so the branch cannot tell transactions apart. The parser
    // still accepts it, and code that matches on branches has to cope with such a value.
    QTest::newRow("3.2.1 badbranch: the bare magic cookie") << torture(
        "OPTIONS sip:user@example.com SIP/2.0\n"
        "To: sip:user@example.com\n"
        "From: sip:caller@example.org;tag=33242\n"
        "Max-Forwards: 3\n"
        "Via: SIP/2.0/UDP 192.0.2.1;branch=z9hG4bK\n"
        "Accept: application/sdp\n"
        "Call-ID: badbranch.sadonfo23i420jv0as0derf3j3n\n"
        "CSeq: 8 OPTIONS\n"
        "l: 0\n"
        "\n") << true << 0;
    // The parser asks only that the Request-URI has a scheme, not that it is sip. Compare the
    // refused row with the bare word bob in parses_data.
    QTest::newRow("3.3.2 unkscm: unknown Request-URI scheme (416 is the agent's)") << torture(
        "OPTIONS nobodyKnowsThisScheme:totallyopaquecontent SIP/2.0\n"
        "To: sip:user@example.com\n"
        "From: sip:caller@example.net;tag=384\n"
        "Max-Forwards: 3\n"
        "Call-ID: unkscm.nasdfasser0q239nwsdfasdkl34\n"
        "CSeq: 3923423 OPTIONS\n"
        "Via: SIP/2.0/TCP host9.example.com;branch=z9hG4bKkdjuw39234\n"
        "Content-Length: 0\n"
        "\n") << true << 0;
    // The scheme contains a dot, so a check that lets only letters through would wrongly refuse
    // this one.
    QTest::newRow("3.3.3 novelsc: atypical Request-URI scheme") << torture(
        "OPTIONS soap.beep://192.0.2.103:3002 SIP/2.0\n"
        "To: sip:user@example.com\n"
        "From: sip:caller@example.net;tag=384\n"
        "Max-Forwards: 3\n"
        "Call-ID: novelsc.asdfasser0q239nwsdfasdkl34\n"
        "CSeq: 3923423 OPTIONS\n"
        "Via: SIP/2.0/TCP host9.example.com;branch=z9hG4bKkdjuw39234\n"
        "Content-Length: 0\n"
        "\n") << true << 0;
    // To, From and Contact carry URIs of other kinds. Those headers have to yield some URI, but
    // not one that parseSipUri could read.
    QTest::newRow("3.3.4 unksm2: unknown schemes in header fields") << torture(
        "REGISTER sip:example.com SIP/2.0\n"
        "To: isbn:2983792873\n"
        "From: <http://www.example.com>;tag=3234233\n"
        "Call-ID: unksm2.daksdj@hyphenated-host.example.com\n"
        "CSeq: 234902 REGISTER\n"
        "Max-Forwards: 70\n"
        "Via: SIP/2.0/UDP 192.0.2.21:5060;branch=z9hG4bKkdjuw\n"
        "Contact: <name:John_Smith>\n"
        "l: 0\n"
        "\n") << true << 0;
    QTest::newRow("3.3.5 bext01: unknown Require (420 is the agent's)") << torture(
        "OPTIONS sip:user@example.com SIP/2.0\n"
        "To: sip:j_user@example.com\n"
        "From: sip:caller@example.net;tag=242etr\n"
        "Max-Forwards: 6\n"
        "Call-ID: bext01.0ha0isndaksdj\n"
        "Require: nothingSupportedHere\n"
        "Proxy-Require: noProxiesSupportThis, nothingSupportedHere\n"
        "Proxy-Require: LowPrioritySupport\n"
        "CSeq: 8 OPTIONS\n"
        "Via: SIP/2.0/TCP host1.example.com;branch=z9hG4bKkdjuw\n"
        "Content-Length: 0\n"
        "\n") << true << 0;
    // The body is no SDP and is kept as plain bytes. The parser goes by the length alone and does
    // not look at the content type to judge the message.
    QTest::newRow("3.3.6 invut: unknown Content-Type (415 is the agent's)") << torture(
        "INVITE sip:user@example.com SIP/2.0\n"
        "Contact: <sip:caller@host5.example.net>\n"
        "To: sip:j.user@example.com\n"
        "From: sip:caller@example.net;tag=8392034\n"
        "Max-Forwards: 70\n"
        "Call-ID: invut.0ha0isndaksdjadsfij34n23d\n"
        "CSeq: 235448 INVITE\n"
        "Via: SIP/2.0/UDP somehost.example.com;branch=z9hG4bKkdjuw\n"
        "Content-Type: application/unknownformat\n"
        "Content-Length: @LEN@\n"
        "\n",
        "<audio>\r\n <pcmu port=\"443\"/>\r\n</audio>\r\n") << true << 0;
    // Zero is a legal value here. Refusing to forward such a request is a decision for the code
    // that handles it.
    QTest::newRow("3.3.11 zeromf: Max-Forwards of zero") << torture(
        "OPTIONS sip:user@example.com SIP/2.0\n"
        "To: sip:user@example.com\n"
        "From: sip:caller@example.net;tag=3ghsd41\n"
        "Call-ID: zeromf.jfasdlfnm2o2l43r5u0asdfas\n"
        "CSeq: 39234321 OPTIONS\n"
        "Via: SIP/2.0/UDP host1.example.com;branch=z9hG4bKkdjuw2349i\n"
        "Max-Forwards: 0\n"
        "Content-Length: 0\n"
        "\n") << true << 0;
    // A response is judged on its own form. The parser keeps no record of sent requests, so it
    // accepts one that answers nothing.
    QTest::newRow("a 200 OK to an INVITE (what matches it is the agent's)") << torture(
        "SIP/2.0 200 OK\n"
        "Via: SIP/2.0/WS df7jal23ls0d.invalid;branch=z9hG4bKnothing-of-ours\n"
        "From: <sip:agent@example.com>;tag=ringing-here\n"
        "To: \"Caller\" <sip:380501112233@example.com>;tag=far-end\n"
        "Call-ID: stray.0ha0isndaksdj\n"
        "CSeq: 1 INVITE\n"
        "Contact: <sip:elsewhere@far.invalid;transport=ws>\n"
        "Content-Type: application/sdp\n"
        "Content-Length: @LEN@\n"
        "\n",
        tortureSdp) << true << 0;
    // RFC 4475 calls these invalid; their meaning is plain and nothing here relies on the
    // broken part, so they are read
    QTest::newRow("3.1.2.12 baddate: tolerated, Date is not read") << torture(
        "INVITE sip:user@example.com SIP/2.0\n"
        "To: sip:user@example.com\n"
        "From: sip:caller@example.net;tag=2234923\n"
        "Max-Forwards: 70\n"
        "Call-ID: baddate.239423mnsadf3j23lj42--sedfnm234\n"
        "CSeq: 1392934 INVITE\n"
        "Via: SIP/2.0/UDP host.example.com;branch=z9hG4bKkdjuw\n"
        "Date: Fri, 01 Jan 2010 16:00:00 EST\n"
        "Contact: <sip:caller@host5.example.net>\n"
        "Content-Type: application/sdp\n"
        "Content-Length: @LEN@\n"
        "\n",
        tortureSdp) << true << 0;
    // The blanks around the address inside the angle brackets are put up with, although the
    // grammar has no place for them.
    QTest::newRow("3.1.2.14 badaspec: tolerated, blanks inside <>") << torture(
        "OPTIONS sip:user@example.org SIP/2.0\n"
        "Via: SIP/2.0/UDP host4.example.com:5060;branch=z9hG4bKkdju43234\n"
        "Max-Forwards: 70\n"
        "From: \"Bell, Alexander\" <sip:a.g.bell@example.com>;tag=433423\n"
        "To: \"Watson, Thomas\" < sip:t.watson@example.org >\n"
        "Call-ID: badaspec.sdf0234n2nds0a099u23h3hnnw009cdkne3\n"
        "Accept: application/sdp\n"
        "CSeq: 3923239 OPTIONS\n"
        "l: 0\n"
        "\n") << true << 0;
    // The commas stand outside quotes, yet From and To are not lists. Splitting these values at
    // commas would leave Bell without any URI and refuse the message.
    QTest::newRow("3.1.2.15 baddn: tolerated, unquoted display names") << torture(
        "OPTIONS sip:t.watson@example.org SIP/2.0\n"
        "Via:     SIP/2.0/UDP c.example.com:5060;branch=z9hG4bKkdjuw\n"
        "Max-Forwards:      70\n"
        "From:    Bell, Alexander <sip:a.g.bell@example.com>;tag=43\n"
        "To:      Watson, Thomas <sip:t.watson@example.org>\n"
        "Call-ID: baddn.31415@c.example.com\n"
        "Accept: application/sdp\n"
        "CSeq:    3923239 OPTIONS\n"
        "l: 0\n"
        "\n") << true << 0;

    // --- invalid (RFC 4475 3.1.2, 3.3): refused ---
    const QByteArray badinv01 = torture("INVITE sip:user@example.com SIP/2.0\n"
                                        "To: sip:j.user@example.com\n"
                                        "From: sip:caller@example.net;tag=134161461246\n"
                                        "Max-Forwards: 7\n"
                                        "Call-ID: badinv01.0ha0isndaksdjasdf3234nas\n"
                                        "CSeq: 8 INVITE\n"
                                        "Via: SIP/2.0/UDP 192.0.2.15;;,;,,\n"
                                        "Contact: \"Joe\" <sip:joe@example.org>;;;;\n"
                                        "Content-Length: @LEN@\n"
                                        "Content-Type: application/sdp\n"
                                        "\n",
        tortureSdp);
    // This message has two broken headers at once, so by itself it would pass even if only one of
    // them were checked. The next two rows therefore mend one header each.
    QTest::newRow("3.1.2.1 badinv01: separators without parameters") << badinv01 << false << 400;
    // Takes the empty parameters off the Contact, so that the separators in the Via are all that
    // is wrong.
    QTest::newRow("3.1.2.1 badinv01: in Via alone")
        << QByteArray(badinv01).replace(";;;;\r\n", "\r\n") << false << 400;
    // Gives the Via a proper branch, so that the four semicolons after the Contact address have to
    // cause the refusal.
    QTest::newRow("3.1.2.1 badinv01: in Contact alone")
        << QByteArray(badinv01).replace(";;,;,,", ";branch=z9hG4bKx") << false << 400;
    // The body has 152 bytes against the 9999 announced. As in the smaller case in parses_data it
    // is refused, and this row adds that the request is answered with 400.
    QTest::newRow("3.1.2.2 clerr: Content-Length larger than the body") << torture(
        "INVITE sip:user@example.com SIP/2.0\n"
        "Max-Forwards: 80\n"
        "To: sip:j.user@example.com\n"
        "From: sip:caller@example.net;tag=93942939o2\n"
        "Contact: <sip:caller@hungry.example.net>\n"
        "Call-ID: clerr.0ha0isndaksdjweiafasdk3\n"
        "CSeq: 8 INVITE\n"
        "Via: SIP/2.0/UDP host5.example.com;branch=z9hG4bK-39234-23523\n"
        "Content-Type: application/sdp\n"
        "Content-Length: 9999\n"
        "\n",
        tortureSdp) << false << 400;
    QTest::newRow("3.1.2.3 ncl: negative Content-Length") << torture(
        "INVITE sip:user@example.com SIP/2.0\n"
        "Max-Forwards: 254\n"
        "To: sip:j.user@example.com\n"
        "From: sip:caller@example.net;tag=32394234\n"
        "Call-ID: ncl.0ha0isndaksdj2193423r542w35\n"
        "CSeq: 0 INVITE\n"
        "Via: SIP/2.0/UDP 192.0.2.53;branch=z9hG4bKkdjuw\n"
        "Contact: <sip:caller@example53.example.net>\n"
        "Content-Type: application/sdp\n"
        "Content-Length: -999\n"
        "\n",
        tortureSdp) << false << 400;
    // The CSeq number is 2 to the power of 65. Cut down to 64 or 32 bits it would come out as 0
    // and look harmless, so overflow has to be noticed during the conversion.
    QTest::newRow("3.1.2.4 scalar02: CSeq beyond 2**32-1") << torture(
        "REGISTER sip:example.com SIP/2.0\n"
        "Via: SIP/2.0/TCP host129.example.com;branch=z9hG4bK342sdfoi3\n"
        "To: <sip:user@example.com>\n"
        "From: <sip:user@example.com>;tag=239232jh3\n"
        "CSeq: 36893488147419103232 REGISTER\n"
        "Call-ID: scalar02.23o0pd9vanlq3wnrlnewofjas9ui32\n"
        "Max-Forwards: 300\n"
        "Contact: <sip:user@host129.example.com>\n"
        "  ;expires=280297596632815\n"
        "Content-Length: 0\n"
        "\n") << false << 400;
    // The CSeq number exceeds even 64 bits. As this is a response, it is dropped instead of
    // answered, hence the 0.
    QTest::newRow("3.1.2.5 scalarlg: response with overlarge scalars") << torture(
        "SIP/2.0 503 Service Unavailable\n"
        "Via: SIP/2.0/TCP host129.example.com;branch=z9hG4bKzzxdiwo34sw;received=192.0.2.129\n"
        "To: <sip:user@example.com>\n"
        "From: <sip:other@example.net>;tag=2easdjfejw\n"
        "CSeq: 9292394834772304023312 OPTIONS\n"
        "Call-ID: scalarlg.noase0of0234hn2qofoaf0232aewf2394r\n"
        "Retry-After: 949302838503028349304023988\n"
        "Warning: 1812 overture \"In Progress\"\n"
        "Content-Length: 0\n"
        "\n") << false << 0;
    // The quote in To is never closed, so the address after it belongs to the string and the
    // header has no URI.
    QTest::newRow("3.1.2.6 quotbal: unterminated quoted string") << torture(
        "INVITE sip:user@example.com SIP/2.0\n"
        "To: \"Mr. J. User <sip:j.user@example.com>\n"
        "From: sip:caller@example.net;tag=93334\n"
        "Max-Forwards: 10\n"
        "Call-ID: quotbal.aksdj\n"
        "Contact: <sip:caller@host59.example.net>\n"
        "CSeq: 8 INVITE\n"
        "Via: SIP/2.0/UDP 192.0.2.59:5050;branch=z9hG4bKkdjuw39234\n"
        "Content-Type: application/sdp\n"
        "Content-Length: @LEN@\n"
        "\n",
        tortureSdp) << false << 400;
    // An opening angle bracket cannot begin a scheme. The brackets are fine in To or Contact, but
    // a Request-URI has to be bare.
    QTest::newRow("3.1.2.7 ltgtruri: Request-URI in <>") << torture(
        "INVITE <sip:user@example.com> SIP/2.0\n"
        "To: sip:user@example.com\n"
        "From: sip:caller@example.net;tag=39291\n"
        "Max-Forwards: 23\n"
        "Call-ID: ltgtruri.1@192.0.2.5\n"
        "CSeq: 1 INVITE\n"
        "Via: SIP/2.0/UDP 192.0.2.5\n"
        "Contact: <sip:caller@host5.example.net>\n"
        "Content-Type: application/sdp\n"
        "Content-Length: @LEN@\n"
        "\n",
        tortureSdp) << false << 400;
    // The blank in front of lr would split the request line into four parts instead of three. The
    // parser must not glue the pieces together again.
    QTest::newRow("3.1.2.8 lwsruri: blank inside the Request-URI") << torture(
        "INVITE sip:user@example.com; lr SIP/2.0\n"
        "To: sip:user@example.com;tag=3xfe-9921883-z9f\n"
        "From: sip:caller@example.net;tag=231413434\n"
        "Max-Forwards: 5\n"
        "Call-ID: lwsruri.asdfasdoeoi2323-asdfwrn23-asd834rk423\n"
        "CSeq: 2130706432 INVITE\n"
        "Via: SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bKkdjuw2395\n"
        "Contact: <sip:caller@host1.example.net>\n"
        "Content-Type: application/sdp\n"
        "Content-Length: @LEN@\n"
        "\n",
        tortureSdp) << false << 400;
    // The parts are separated by exactly one blank. Blanks are handled loosely in header values,
    // as the wsinv message shows, but not in the start line.
    QTest::newRow("3.1.2.9 lwsstart: several blanks between the parts") << torture(
        "INVITE  sip:user@example.com  SIP/2.0\n"
        "Max-Forwards: 8\n"
        "To: sip:user@example.com\n"
        "From: sip:caller@example.net;tag=8814\n"
        "Call-ID: lwsstart.dfknq234oi243099adsdfnawe3@example.com\n"
        "CSeq: 1893884 INVITE\n"
        "Via: SIP/2.0/UDP host1.example.com;branch=z9hG4bKkdjuw3923\n"
        "Contact: <sip:caller@host1.example.net>\n"
        "Content-Type: application/sdp\n"
        "Content-Length: @LEN@\n"
        "\n",
        tortureSdp) << false << 400;
    // Kept as a constant because the two rows after the first reuse it. The trailing blanks are
    // markers so that they stay visible in the source.
    const QByteArray trws = torture("OPTIONS sip:remote-target@example.com SIP/2.0@SP@@SP@\n"
                                    "Via: SIP/2.0/TCP host1.example.com;branch=z9hG4bK299342093\n"
                                    "To: <sip:remote-target@example.com>\n"
                                    "From: <sip:local-resource@example.com>;tag=329429089\n"
                                    "Call-ID: trws.oicu34958239neffasdhr2345r\n"
                                    "Accept: application/sdp\n"
                                    "CSeq: 238923 OPTIONS\n"
                                    "Max-Forwards: 70\n"
                                    "Content-Length: 0\n"
                                    "\n");
    QTest::newRow("3.1.2.10 trws: blanks at the end of the request line") << trws << false << 400;
    // The replacement removes the two trailing blanks, which leaves the leading one as the only
    // fault. It touches nothing but the request line, since the version in the Via is followed by
    // a slash.
    QTest::newRow("blank before the method")
        << QByteArray(" " + trws).replace("SIP/2.0  \r\n", "SIP/2.0\r\n") << false << 400;
    // A tab is welcome where a header line is folded, but it does not separate the parts of a
    // request line. The trailing blanks are removed here too, so that the tab alone decides.
    QTest::newRow("tab between the parts")
        << QByteArray(trws).replace("OPTIONS sip", "OPTIONS\tsip").replace("SIP/2.0  \r\n", "SIP/2.0\r\n")
        << false << 400;
    // parseSipUri itself accepts headers after the host, as a row in readsUri_data shows. The
    // refusal belongs to the Request-URI, where such headers are not allowed.
    QTest::newRow("3.1.2.11 escruri: escaped headers in the Request-URI") << torture(
        "INVITE sip:user@example.com?Route=%3Csip:example.com%3E SIP/2.0\n"
        "To: sip:user@example.com\n"
        "From: sip:caller@example.net;tag=341518\n"
        "Max-Forwards: 7\n"
        "Contact: <sip:caller@host39923.example.net>\n"
        "Call-ID: escruri.23940-asdfhj-aje3br-234q098w-fawerh2q-h4n5\n"
        "CSeq: 149209342 INVITE\n"
        "Via: SIP/2.0/UDP host-of-the-hour.example.com;branch=z9hG4bKkdjuw\n"
        "Content-Type: application/sdp\n"
        "Content-Length: @LEN@\n"
        "\n",
        tortureSdp) << false << 400;
    // Without angle brackets it is unclear whether the part after the question mark belongs to the
    // URI or to the header. The parser refuses the address instead of choosing a reading.
    QTest::newRow("3.1.2.13 regbadct: addr-spec with headers outside <>") << torture(
        "REGISTER sip:example.com SIP/2.0\n"
        "To: sip:user@example.com\n"
        "From: sip:user@example.com;tag=998332\n"
        "Max-Forwards: 70\n"
        "Call-ID: regbadct.k345asrl3fdbv@10.0.0.1\n"
        "CSeq: 1 REGISTER\n"
        "Via: SIP/2.0/UDP 135.180.130.133:5060;branch=z9hG4bKkdjuw\n"
        "Contact: sip:user@example.com?Route=%3Csip:sip.example.com%3E\n"
        "l: 0\n"
        "\n") << false << 400;
    // The version is the one fault here that leads to 505 instead of 400. The Via names SIP/7.0 as
    // well, and that must not turn the answer into a 400.
    QTest::newRow("3.1.2.16 badvers: unknown SIP version") << torture(
        "OPTIONS sip:t.watson@example.org SIP/7.0\n"
        "Via:     SIP/7.0/UDP c.example.com;branch=z9hG4bKkdjuw\n"
        "Max-Forwards:     70\n"
        "From:    A. Bell <sip:a.g.bell@example.com>;tag=qweoiqpe\n"
        "To:      T. Watson <sip:t.watson@example.org>\n"
        "Call-ID: badvers.31417@c.example.com\n"
        "CSeq:    1 OPTIONS\n"
        "l: 0\n"
        "\n") << false << 505;
    QTest::newRow("3.1.2.17 mismatch01: CSeq of another method") << torture(
        "OPTIONS sip:user@example.com SIP/2.0\n"
        "To: sip:j.user@example.com\n"
        "From: sip:caller@example.net;tag=34525\n"
        "Max-Forwards: 6\n"
        "Call-ID: mismatch01.dj0234sxdfl3\n"
        "CSeq: 8 INVITE\n"
        "Via: SIP/2.0/UDP host.example.com;branch=z9hG4bKkdjuw\n"
        "l: 0\n"
        "\n") << false << 400;
    // An unknown method is accepted by itself, as the FOO row in parses_data shows, so the INVITE
    // in the CSeq is what has this one refused.
    QTest::newRow("3.1.2.18 mismatch02: unknown method, CSeq of another") << torture(
        "NEWMETHOD sip:user@example.com SIP/2.0\n"
        "To: sip:j.user@example.com\n"
        "From: sip:caller@example.net;tag=34525\n"
        "Max-Forwards: 6\n"
        "Call-ID: mismatch02.dj0234sxdfl3\n"
        "CSeq: 8 INVITE\n"
        "Contact: <sip:caller@host.example.net>\n"
        "Via: SIP/2.0/UDP host.example.net;branch=z9hG4bKkdjuw\n"
        "Content-Type: application/sdp\n"
        "l: @LEN@\n"
        "\n",
        tortureSdp) << false << 400;
    // 4294967301 is 2 to the power of 32 plus 5, so a conversion that drops the upper bits would
    // see a 5. A refused response gets no answer, hence the 0.
    QTest::newRow("3.1.2.19 bigcode: overlarge status code") << torture(
        "SIP/2.0 4294967301 better not break the receiver\n"
        "Via: SIP/2.0/UDP 192.0.2.105;branch=z9hG4bK2398ndaoe\n"
        "Call-ID: bigcode.asdof3uj203asdnf3429uasdhfas3ehjasdfas9i\n"
        "CSeq: 353494 INVITE\n"
        "From: <sip:user@example.com>;tag=39ansfi3\n"
        "To: <sip:user@example.edu>;tag=902jndnke3\n"
        "Content-Length: 0\n"
        "Contact: <sip:user@host105.example.com>\n"
        "\n") << false << 0;
    // Only Via and CSeq are left to identify the request. It still has to come back with a partial
    // message, which judgesTortureMessages asks for whenever an answer is due.
    QTest::newRow("3.3.1 insuf: missing Call-ID, From and To") << torture(
        "INVITE sip:user@example.com SIP/2.0\n"
        "CSeq: 193942 INVITE\n"
        "Via: SIP/2.0/UDP 192.0.2.95;branch=z9hG4bKkdj.insuf\n"
        "Content-Type: application/sdp\n"
        "l: @LEN@\n"
        "\n",
        tortureSdp) << false << 400;
    // CSeq, Call-ID, From, To and Max-Forwards appear twice with different values. Contact does
    // too, but that header may repeat and is no fault.
    const QByteArray multi01 = torture("INVITE sip:user@company.com SIP/2.0\n"
                                       "Contact: <sip:caller@host25.example.net>\n"
                                       "Via: SIP/2.0/UDP 192.0.2.25;branch=z9hG4bKkdjuw\n"
                                       "Max-Forwards: 70\n"
                                       "CSeq: 5 INVITE\n"
                                       "Call-ID: multi01.98asdh@192.0.2.1\n"
                                       "CSeq: 59 INVITE\n"
                                       "Call-ID: multi01.98asdh@192.0.2.2\n"
                                       "From: sip:caller@example.com;tag=3413415\n"
                                       "To: sip:user@example.com\n"
                                       "To: sip:other@example.net\n"
                                       "From: sip:caller@example.net;tag=2923420123\n"
                                       "Content-Type: application/sdp\n"
                                       "l: @LEN@\n"
                                       "Contact: <sip:caller@host36.example.net>\n"
                                       "Max-Forwards: 5\n"
                                       "\n",
        tortureSdp);
    QTest::newRow("3.3.8 multi01: several values of single-value headers") << multi01 << false << 400;
    // each repeated header alone is enough
    const QByteArray single = torture("INVITE sip:user@company.com SIP/2.0\n"
                                      "Via: SIP/2.0/UDP 192.0.2.25;branch=z9hG4bKkdjuw\n"
                                      "Max-Forwards: 70\n"
                                      "CSeq: 5 INVITE\n"
                                      "Call-ID: multi01.98asdh@192.0.2.1\n"
                                      "From: sip:caller@example.com;tag=3413415\n"
                                      "To: sip:user@example.com\n"
                                      "Content-Type: application/sdp\n"
                                      "l: @LEN@\n"
                                      "\n",
        tortureSdp);
    // Shows that the message the next rows build on is accepted. If it were not, those rows would
    // pass for the wrong reason.
    QTest::newRow("the single-value headers once each") << single << true << 0;
    // The second one uses the compact name i, so the repetition is noticed only if both spellings
    // are counted together.
    QTest::newRow("two Call-ID") << QByteArray(single).replace("Call-ID: multi01.98asdh@192.0.2.1\r\n",
        "Call-ID: multi01.98asdh@192.0.2.1\r\ni: other@192.0.2.2\r\n")
                                 << false << 400;
    // Both lines name the right method, so the check of method against start line cannot be what
    // refuses this message.
    QTest::newRow("two CSeq") << QByteArray(single).replace(
        "CSeq: 5 INVITE\r\n", "CSeq: 5 INVITE\r\nCSeq: 59 INVITE\r\n")
                              << false << 400;
    // The second From comes under its compact name f, which has to count as the same header.
    QTest::newRow("two From") << QByteArray(single).replace("From: sip:caller@example.com;tag=3413415\r\n",
        "From: sip:caller@example.com;tag=3413415\r\nf: sip:caller@example.net;tag=2923420123\r\n")
                              << false << 400;
    QTest::newRow("two To") << QByteArray(single).replace(
        "To: sip:user@example.com\r\n", "To: sip:user@example.com\r\nTo: sip:other@example.net\r\n")
                            << false << 400;
    // The body is longer than both 13 and 5, so either length alone could be satisfied. The
    // message is refused because the two disagree and the end of the body is therefore unknown.
    QTest::newRow("3.3.9 mcl01: several Content-Length values")
        << torture("OPTIONS sip:user@example.com SIP/2.0\n"
                   "Via: SIP/2.0/UDP host5.example.net;branch=z9hG4bK293423\n"
                   "To: sip:user@example.com\n"
                   "From: sip:other@example.net;tag=3923942\n"
                   "Call-ID: mcl01.fhn2323orihawfdoa3o4r52o3irsdf\n"
                   "CSeq: 15932 OPTIONS\n"
                   "Content-Length: 13\n"
                   "Max-Forwards: 60\n"
                   "Content-Length: 5\n"
                   "Content-Type: text/plain\n"
                   "\n",
               "There's no way to know how many octets are supposed to be here.")
        << false << 400;
}

// An accepted message has to survive a round trip through serialize(), and the test then stops. A
// refused one is checked for whether it can be answered, with which status, and whether enough of
// it was kept to do so.
void TestSipParser::judgesTortureMessages()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, valid);
    QFETCH(int, answer);
    const SipParseResult result = parseSipMessage(raw);
    // Prints the parser's own error when the verdict differs, which tells at once why a message
    // that should be read was refused.
    QVERIFY2(result.message.has_value() == valid, result.error.constData());
    if (valid) {
        // what is read is written so that it reads back the same
        const auto again = parseSipMessage(result.message->serialize());
        QVERIFY2(again.message, again.error.constData());
        // serialize() writes a Content-Length of its own, so that header may differ from the one
        // read in spelling, place or value. It is left out on both sides, and the compact name l
        // matches the long form too. The list is passed by value, so the parsed messages keep
        // theirs.
        const auto withoutLength = [](SipHeaderList headers) {
            headers.removeIf([](const SipHeader &header) { return sameHeaderName(header.first, "l"); });
            return headers;
        };
        // The lists are compared entry by entry, so a header that is renamed, reordered or changed
        // in its value fails the test.
        QCOMPARE(withoutLength(again.message->headers), withoutLength(result.message->headers));
        QCOMPARE(again.message->body, result.message->body);
        return;
    }
    // A response in the table has the answer 0, which makes this check demand that it is not taken
    // for a request.
    QCOMPARE(result.looksLikeRequest, answer != 0);
    if (answer != 0) {
        QCOMPARE(result.statusCode, answer);
        // Via, From, To, Call-ID and CSeq of an answer are taken from the request, so a status
        // without a partial message would be of no use.
        QVERIFY(result.partial);
    }
}

// Checks the values of the message that the torture table only requires to be readable. It follows
// the text from the raw header through parseNameAddr and parseSipUri, where the escapes and the
// odd characters have to be sorted out.
void TestSipParser::readsQuotedPairControlsInADisplayName()
{
    const auto result = parseSipMessage(torture(wideRangeOfCharacters));
    QVERIFY2(result.message, result.error.constData());
    const SipMessage &m = *result.message;
    QCOMPARE(m.method, QByteArray("!interesting-Method0123456789_*+`.%indeed'~"));
    QCOMPARE(m.cseq(), 139122385u);
    const auto to = parseNameAddr(m.header("To"));
    QVERIFY(to);
    // The backslashes are gone and the control characters stand for themselves. The length 10
    // covers BEL:, the BEL byte, a blank and NUL:, and the NUL byte is added separately because a
    // literal would end there.
    QCOMPARE(to->displayName, QByteArray("BEL:\x07 NUL:", 10) + QByteArray(1, '\0') + " DEL:\x7f");
    const auto from = parseNameAddr(m.header("From"));
    QVERIFY(from);
    // The message spells the name fromParam, so finding it in lower case shows that case does not
    // matter. The value comes back without its quotes.
    QCOMPARE(from->param("fromparam''~+*_!.-%"), std::optional<QByteArray>("работающий"));
    QCOMPARE(from->param("tag"), std::optional<QByteArray>("_token~1'+`*%!-."));
    const auto uri = parseSipUri(m.requestUri);
    QVERIFY(uri);
    QCOMPARE(uri->host, QByteArray("example.com"));
    // The URI has a question mark and semicolons ahead of the @. They belong to the user part and
    // must not be taken for the start of headers, or the request would be refused.
    QVERIFY(!uri->hasHeaders);
    // an unescaped control character stays refused
    QVERIFY(!parseSipMessage(QByteArray(torture(wideRangeOfCharacters)).replace("BEL:\\\x07", "BEL:\x07"))
                 .message);
}

// Reads one well-formed request through the accessors of SipMessage, where the parses table only
// looks at the body size.
void TestSipParser::readsTypicalInvite()
{
    const auto result = parseSipMessage(typicalInvite);
    QVERIFY(result.message);
    const SipMessage &m = *result.message;
    QVERIFY(m.isRequest);
    QCOMPARE(m.method, QByteArray("INVITE"));
    QCOMPARE(m.requestUri, QByteArray("sip:bob@biloxi.example.com"));
    QCOMPARE(m.cseq(), 314159u);
    QCOMPARE(m.cseqMethod(), QByteArray("INVITE"));
    QCOMPARE(m.topViaBranch(), QByteArray("z9hG4bKasudf"));
    QCOMPARE(m.fromTag(), QByteArray("1928301774"));
    // The To header has no tag yet, as is normal for a first INVITE, and a missing tag is reported
    // as an empty array.
    QCOMPARE(m.toTag(), QByteArray());
    // Asked for in lower case, although the message writes X-Uniqueid, because header names are
    // compared without regard to case.
    QCOMPARE(m.header("x-uniqueid"), QByteArray("1700000000.42"));
    QCOMPARE(m.body, QByteArray("v=0\n"));
    const auto from = parseNameAddr(m.header("From"));
    QVERIFY(from);
    // The quotes around the name are removed and the escaped ones inside turned into plain quotes,
    // while the comma stays.
    QCOMPARE(from->displayName, QByteArray("Alice \"A\", Sales"));
    // a quoted comma is not a list separator
    QCOMPARE(m.headerValues("From").size(), 1);
}

// One response brings together compact names, odd letter case, comma lists and folded lines. The
// accessors are then asked by long names, so both spellings have to lead to the same header.
void TestSipParser::readsCompactAndFoldedHeaders()
{
    const QByteArray raw = "SIP/2.0 200 OK\r\n"
                           "v: SIP/2.0/WS a.invalid;branch=z9hG4bKa, SIP/2.0/WS b.invalid;branch=z9hG4bKb\r\n"
                           "V: SIP/2.0/WS c.invalid;branch=z9hG4bKc\r\n"
                           "f: <sip:a@x>;tag=1\r\n"
                           "t: <sip:b@x>;tag=2\r\n"
                           "i: compact-id\r\n"
                           "CSEQ: 7 REGISTER\r\n"
                           "m: <sip:a@h1;transport=ws>;expires=600,\r\n"
                           "  \"Quoted, Name\" <sip:a@h2>;expires=30\r\n"
                           "Subject: first\r\n"
                           "\tsecond\r\n"
                           "l: 0\r\n"
                           "\r\n";
    const auto result = parseSipMessage(raw);
    QVERIFY2(result.message, result.error.constData());
    const SipMessage &m = *result.message;
    QCOMPARE(m.statusCode, 200);
    QCOMPARE(m.callId(), QByteArray("compact-id"));
    QCOMPARE(m.header("call-id"), QByteArray("compact-id"));
    QCOMPARE(m.cseq(), 7u);
    QCOMPARE(m.toTag(), QByteArray("2"));
    // The top Via is the first entry of the first Via line, not that whole line, which holds a
    // second entry after the comma.
    QCOMPARE(m.topViaBranch(), QByteArray("z9hG4bKa"));
    // Two entries from the first line and one from the second make three. Lists and repeated lines
    // are merged in the order of the message.
    QCOMPARE(m.headerValues("Via").size(), 3);
    const auto contacts = m.headerValues("Contact");
    // The header is folded after its first comma, and the name Quoted, Name contains another one.
    // Counting that comma as well would give 3 entries.
    QCOMPARE(contacts.size(), 2);
    QCOMPARE(parseNameAddr(contacts[1])->displayName, QByteArray("Quoted, Name"));
    QCOMPARE(parseNameAddr(contacts[1])->param("expires"), std::optional<QByteArray>("30"));
    // The CRLF and the tab that folded the line are replaced by one blank.
    QCOMPARE(m.header("Subject"), QByteArray("first second"));
    // Compact and long names have to match in either argument position and in any letter case. Two
    // names for different headers, such as i and Via, must not.
    QVERIFY(sameHeaderName("i", "Call-ID"));
    QVERIFY(sameHeaderName("CALL-id", "i"));
    QVERIFY(!sameHeaderName("i", "Via"));
    QVERIFY(sameHeaderName("r", "Refer-To"));
    QVERIFY(sameHeaderName("b", "referred-by"));
}

// A refused request still has to be answered, and the answer needs to carry the Call-ID and Via of
// the request. The line without a colon comes after those headers, and they must be available from
// partial although message is empty.
void TestSipParser::answersWhatIsNeededForA400()
{
    const QByteArray raw
        = withHeaders("INVITE sip:b@x SIP/2.0", baseHeaders + "CSeq: 1 INVITE\r\nBad Line\r\n");
    const auto result = parseSipMessage(raw);
    QVERIFY(!result.message);
    QVERIFY(result.partial);
    QCOMPARE(result.partial->callId(), QByteArray("c1"));
    QCOMPARE(result.partial->topViaBranch(), QByteArray("z9hG4bK1"));
}

// Builds a request by hand, writes it and reads it back, so that the writer and the parser are
// checked against each other.
void TestSipParser::writesWhatItReads()
{
    SipMessage message = SipMessage::request("MESSAGE", "sip:b@x");
    message.addHeader("Via", "SIP/2.0/WSS h.invalid;branch=z9hG4bKx");
    message.addHeader("From", "\"A \\\"B\\\"\" <sip:a@x>;tag=9");
    message.addHeader("To", "<sip:b@x>");
    message.addHeader("Call-ID", "id-1");
    message.addHeader("CSeq", "3 MESSAGE");
    message.addHeader("Content-Length", "999"); // replaced by the real length
    // These are 19 bytes, counting the quotes and the colon. That number is expected in the
    // written Content-Length below.
    message.body = "\"scheme\":\"aGVsbG8=\"";
    const QByteArray wire = message.serialize();
    QVERIFY(wire.contains("Content-Length: 19\r\n"));
    // 999 occurs nowhere else in the message, so finding it would mean that the given length was
    // written as well, which the parser would then refuse as two differing values.
    QVERIFY(!wire.contains("999"));
    const auto parsed = parseSipMessage(wire);
    QVERIFY(parsed.message);
    QCOMPARE(parsed.message->body, message.body);
    QCOMPARE(parsed.message->fromTag(), QByteArray("9"));
    QCOMPARE(parseNameAddr(parsed.message->header("From"))->displayName, QByteArray("A \"B\""));

    // With an empty reason, response() fills in the standard phrase for the status code.
    SipMessage response = SipMessage::response(486, {});
    QCOMPARE(response.reason, QByteArray("Busy Here"));
}

// Entries come back trimmed but otherwise raw: quotes, escapes and angle brackets are kept, so
// that parseNameAddr can still read them.
void TestSipParser::splitsLists_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QList<QByteArray>>("entries");
    QTest::newRow("plain") << QByteArray("a, b ,c") << QList<QByteArray> { "a", "b", "c" };
    QTest::newRow("quoted comma") << QByteArray("\"x, y\" <sip:a>, <sip:b>")
                                  << QList<QByteArray> { "\"x, y\" <sip:a>", "<sip:b>" };
    // Without the C++ escapes the value starts with \"x\\\", y\", where the backslash keeps the
    // inner quote from closing the string. The comma after it is therefore still quoted, and only
    // the last one separates.
    QTest::newRow("escaped quote") << QByteArray("\"x\\\", y\" <sip:a>, b")
                                   << QList<QByteArray> { "\"x\\\", y\" <sip:a>", "b" };
    // Between angle brackets a comma is part of the URI, here in a header value after the question
    // mark.
    QTest::newRow("comma in angle brackets")
        << QByteArray("<sip:a?h=1,2>, <sip:b>") << QList<QByteArray> { "<sip:a?h=1,2>", "<sip:b>" };
    // Three commas make four pieces, three of them blank. Those are dropped, so callers do not
    // have to expect empty entries.
    QTest::newRow("empty entries") << QByteArray(" , a,, ") << QList<QByteArray> { "a" };
}

void TestSipParser::splitsLists()
{
    QFETCH(QByteArray, value);
    QFETCH(QList<QByteArray>, entries);
    QCOMPARE(splitSipList(value), entries);
}

// The expected texts in refused rows are empty filler, as readsNameAddr returns before comparing
// them.
void TestSipParser::readsNameAddr_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("displayName");
    QTest::addColumn<QByteArray>("uri");
    QTest::addColumn<QByteArray>("tag");
    QTest::newRow("quoted") << QByteArray("\"Bob\" <sip:bob@x>;tag=a1") << true << QByteArray("Bob")
                            << QByteArray("sip:bob@x") << QByteArray("a1");
    // The position decides who owns a parameter: lr stands inside the brackets and stays with the
    // URI, tag stands outside and belongs to the header.
    QTest::newRow("token name") << QByteArray("Bob Smith <sip:bob@x;lr>;tag=a1") << true
                                << QByteArray("Bob Smith") << QByteArray("sip:bob@x;lr") << QByteArray("a1");
    // Without brackets the URI ends at the first semicolon, so tag is a header parameter and is
    // missing from the URI.
    QTest::newRow("addr-spec params belong to the header")
        << QByteArray("sip:bob@x;tag=zz") << true << QByteArray() << QByteArray("sip:bob@x")
        << QByteArray("zz");
    // The semicolon is inside quotes, so it does not start another parameter, and the value q;t is
    // returned without the quotes.
    QTest::newRow("quoted tag") << QByteArray("<sip:bob@x>;tag=\"q;t\"") << true << QByteArray()
                                << QByteArray("sip:bob@x") << QByteArray("q;t");
    QTest::newRow("unclosed angle") << QByteArray("<sip:bob@x") << false << QByteArray() << QByteArray()
                                    << QByteArray();
    QTest::newRow("unterminated quote")
        << QByteArray("\"Bob <sip:bob@x>") << false << QByteArray() << QByteArray() << QByteArray();
    // A value of nothing but blanks has no URI and is refused, which keeps callers from working
    // with an empty address.
    QTest::newRow("empty") << QByteArray("  ") << false << QByteArray() << QByteArray() << QByteArray();
}

// The early return matters, because the lines after it read from the optional, which is empty for
// a refused value.
void TestSipParser::readsNameAddr()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, valid);
    const auto addr = parseNameAddr(value);
    QCOMPARE(addr.has_value(), valid);
    if (!valid)
        return;
    QTEST(addr->displayName, "displayName");
    QTEST(addr->uri, "uri");
    // A missing tag and an empty one look the same here, since a missing parameter is turned into
    // an empty array first.
    QTEST(addr->param("tag").value_or(QByteArray()), "tag");
}

// A port of 0 means that the URI names none. In refused rows the 0 and the empty texts are only
// filler.
void TestSipParser::readsUri_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<int>("port");
    // The user is decoded, so %20 becomes a blank, and the password after the colon is not part of
    // it. The parameter and the header at the end must not leak into host or port.
    QTest::newRow("full") << QByteArray("sip:agent%201:pw@10.0.0.1:5071;transport=ws?X=1") << true
                          << QByteArray("agent 1") << QByteArray("10.0.0.1") << 5071;
    QTest::newRow("host only") << QByteArray("sip:example.com") << true << QByteArray()
                               << QByteArray("example.com") << 0;
    // The brackets remain part of the host, and the colons between them do not count. Only the
    // colon after the closing bracket introduces the port.
    QTest::newRow("ipv6") << QByteArray("sips:u@[::1]:5061") << true << QByteArray("u") << QByteArray("[::1]")
                          << 5061;
    QTest::newRow("tel is not sip") << QByteArray("tel:+123") << false << QByteArray() << QByteArray() << 0;
    // 99999 is above 65535, the highest port. The whole URI is refused, not merely its port.
    QTest::newRow("bad port") << QByteArray("sip:u@h:99999") << false << QByteArray() << QByteArray() << 0;
    QTest::newRow("no host") << QByteArray("sip:u@") << false << QByteArray() << QByteArray() << 0;
    // The user part extends to the @, so a question mark or semicolon before it has no special
    // meaning.
    QTest::newRow("'?' and ';' in the user part")
        << QByteArray("sip:1_unusual.URI~(to-be!sure)&isn't+it$/crazy?,/;;*@example.com") << true
        << QByteArray("1_unusual.URI~(to-be!sure)&isn't+it$/crazy?,/;;*") << QByteArray("example.com") << 0;
    // The question mark ends the port, which has to come out as 5071. The escaped @ in the header
    // stays escaped while the URI is split, so it cannot move the border between user and host.
    QTest::newRow("headers after the host")
        << QByteArray("sip:c@h:5071?Replaces=a%40b") << true << QByteArray("c") << QByteArray("h") << 5071;
}

void TestSipParser::readsUri()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    const auto uri = parseSipUri(text);
    QCOMPARE(uri.has_value(), valid);
    if (!valid)
        return;
    QTEST(uri->user, "user");
    QTEST(uri->host, "host");
    QTEST(uri->port, "port");
}

// The expected hash is a fixed published result, so the calculation is checked against an outside
// value and not only against itself. The cnonce is passed in as an argument, which makes the
// outcome repeatable.
void TestSipParser::computesDigest()
{
    // RFC 2617, 3.5
    SipDigestChallenge challenge;
    challenge.realm = "testrealm@host.com";
    challenge.nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
    challenge.opaque = "5ccc069c403ebaf9f0171e9517f40e41";
    // With this set, the request count, the cnonce and the word auth enter the hash as well.
    // Without it the same input gives another response.
    challenge.qopAuth = true;
    QCOMPARE(
        sipDigestResponse(challenge, "Mufasa", "Circle Of Life", "GET", "/dir/index.html", 1, "0a4f113b"),
        QByteArray("6629fae49393a05397450978507c4ef1"));
    const QByteArray header = sipDigestAuthorization(
        challenge, "Mufasa", "Circle Of Life", "GET", "/dir/index.html", 1, "0a4f113b");
    // The count 1 is written with eight digits, padded with zeros. The hash uses the same form, so
    // both have to change together.
    QVERIFY(header.contains("nc=00000001"));
    QVERIFY(header.contains("qop=auth"));
    QVERIFY(header.contains("opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""));
    // The password goes into the hash only and must not appear in a header that is sent.
    QVERIFY(!header.contains("Circle Of Life"));
}

// A challenge is usable only if it is a Digest with a nonce and an algorithm that can be computed
// here. The other rows must give no result, so that no response is calculated from them.
void TestSipParser::readsChallenges_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("qop");
    QTest::addColumn<bool>("stale");
    QTest::newRow("kamailio") << QByteArray("Digest realm=\"127.0.0.1\", nonce=\"Zq+abc\", qop=\"auth\"")
                              << true << true << false;
    // auth is picked out of a list that offers auth-int first, and TRUE in capitals counts as
    // true.
    QTest::newRow("qop list") << QByteArray(
        "Digest realm=\"r\", nonce=\"n\", qop=\"auth-int,auth\", stale=TRUE")
                              << true << true << true;
    // The scheme name in lower case and the missing blanks after the commas are accepted. Without
    // a qop the flag stays false, which leads to the older form of the hash.
    QTest::newRow("no qop") << QByteArray("digest realm=\"r\",nonce=\"n\",algorithm=MD5") << true << false
                            << false;
    // An algorithm other than MD5 is refused outright. Ignoring it would produce an MD5 response
    // that the server cannot match.
    QTest::newRow("other algorithm") << QByteArray("Digest realm=\"r\", nonce=\"n\", algorithm=SHA-256")
                                     << false << false << false;
    QTest::newRow("basic") << QByteArray("Basic realm=\"r\"") << false << false << false;
    QTest::newRow("no nonce") << QByteArray("Digest realm=\"r\"") << false << false << false;
    // The string opened before r only closes at the quote meant to open the nonce. What remains
    // has an unpaired quote and no nonce to read.
    QTest::newRow("unterminated quote")
        << QByteArray("Digest realm=\"r, nonce=\"n\"") << false << false << false;
}

void TestSipParser::readsChallenges()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, valid);
    const auto challenge = parseSipDigestChallenge(value);
    QCOMPARE(challenge.has_value(), valid);
    if (!valid)
        return;
    QTEST(challenge->qopAuth, "qop");
    QTEST(challenge->stale, "stale");
}

// The question is whether a value can be written into a header line without breaking it. Line
// breaks and other control characters are out, while tab and bytes above 0x7f are allowed.
void TestSipParser::checksHeaderValues_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("safe");
    QTest::newRow("digits") << QByteArray("12345") << true;
    QTest::newRow("tab") << QByteArray("a\tb") << true;
    QTest::newRow("utf-8") << QByteArray("Jürgen") << true;
    // Written out as it is, this value would end its own header line and add a Via to the message.
    QTest::newRow("CRLF injection") << QByteArray("123\r\nVia: evil") << false;
    QTest::newRow("LF") << QByteArray("1\n2") << false;
    // The octal escape takes three digits, so the literal is 1, a NUL byte and 2. The length of 3
    // keeps the part after the NUL, which would be lost otherwise.
    QTest::newRow("NUL") << QByteArray("1\0002", 3) << false;
    QTest::newRow("DEL") << QByteArray("1\x7f") << false;
    QTest::newRow("escape") << QByteArray("\x1b[0m") << false;
}

// The same rule exists as a question and as a guard that throws. Testing both on each row keeps
// them from drifting apart.
void TestSipParser::checksHeaderValues()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, safe);
    QCOMPARE(isSafeHeaderValue(value), safe);
    bool threw = false;
    // Only std::invalid_argument counts as the expected refusal. Another exception type is not
    // caught here and makes the test fail.
    try {
        requireSafeHeader("X-spy-unique", value);
    } catch (const std::invalid_argument &) {
        threw = true;
    }
    QCOMPARE(threw, !safe);
}

// The directions travel as int, in the table and in the comparison, so a failure shows the numeric
// value of the enum.
void TestSipParser::readsSdpDirection_data()
{
    QTest::addColumn<QByteArray>("sdp");
    QTest::addColumn<int>("direction");
    // An SDP that names no direction means sendrecv.
    QTest::newRow("default") << QByteArray("v=0\r\nm=audio 9 RTP/AVP 0\r\n") << int(MediaDirection::sendrecv);
    QTest::newRow("media sendonly") << QByteArray("v=0\r\nm=audio 9 RTP/AVP 0\r\na=sendonly\r\n")
                                    << int(MediaDirection::sendonly);
    // The line stands before the first m= line, so it belongs to the session and applies to media
    // that say nothing themselves.
    QTest::newRow("session inactive")
        << QByteArray("v=0\r\na=inactive\r\nm=audio 9 RTP/AVP 0\r\n") << int(MediaDirection::inactive);
    // The audio section has its own direction, and that one wins over the session's sendonly.
    // Taking the first match in the text would give the wrong result.
    QTest::newRow("media overrides session")
        << QByteArray("v=0\r\na=sendonly\r\nm=audio 9 RTP/AVP 0\r\na=sendrecv\r\n")
        << int(MediaDirection::sendrecv);
    QTest::newRow("old hold address")
        << QByteArray("v=0\r\nc=IN IP4 0.0.0.0\r\nm=audio 9 RTP/AVP 0\r\n") << int(MediaDirection::sendonly);
    // With ICE the same address only means that the real one is not known yet. Treating it as hold
    // would mark a fresh call as held, so here the stated sendrecv has to stand.
    QTest::newRow("no address yet with ICE") << QByteArray(
        "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\nc=IN IP4 0.0.0.0\r\na=ice-ufrag:x\r\na=sendrecv\r\n")
                                             << int(MediaDirection::sendrecv);
}

void TestSipParser::readsSdpDirection()
{
    QFETCH(QByteArray, sdp);
    QFETCH(int, direction);
    QCOMPARE(int(sdpAudioDirection(sdp)), direction);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file has to be included
// after the class because a Q_OBJECT class defined in a source file gets its meta-object code that
// way, and linking fails without it.
QTEST_GUILESS_MAIN(TestSipParser)
#include "tst_sip_parser.moc"
