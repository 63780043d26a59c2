#include "sip/sip_digest.h"
#include "sip/sip_grammar.h"
#include "sip/sip_header_check.h"
#include "sip/sip_message.h"
#include "sip/sip_sdp.h"

#include <QTest>

using namespace qv;

namespace {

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

QByteArray withHeaders(const QByteArray &startLine, const QByteArray &headers, const QByteArray &body = {})
{
    return startLine + "\r\n" + headers + "\r\n" + body;
}

const QByteArray baseHeaders = "Via: SIP/2.0/WS h.invalid;branch=z9hG4bK1\r\n"
                               "From: <sip:a@x>;tag=1\r\n"
                               "To: <sip:b@x>\r\n"
                               "Call-ID: c1\r\n";

} // namespace

class TestSipParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parses_data();
    void parses();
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

void TestSipParser::parses_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("bodySize");
    QTest::addColumn<bool>("looksLikeRequest");

    const QByteArray invite = "INVITE sip:b@x SIP/2.0";
    const QByteArray cseq = "CSeq: 1 INVITE\r\n";
    QTest::newRow("typical INVITE") << typicalInvite << true << 4 << true;
    QTest::newRow("no Content-Length takes the rest")
        << withHeaders(invite, baseHeaders + cseq, "abc") << true << 3 << true;
    QTest::newRow("shorter Content-Length cuts the body")
        << withHeaders(invite, baseHeaders + cseq + "Content-Length: 2\r\n", "abcdef") << true << 2 << true;
    QTest::newRow("longer Content-Length")
        << withHeaders(invite, baseHeaders + cseq + "Content-Length: 20\r\n", "abc") << false << 0 << true;
    QTest::newRow("Content-Length not a number")
        << withHeaders(invite, baseHeaders + cseq + "Content-Length: 1x\r\n", "abc") << false << 0 << true;
    QTest::newRow("negative Content-Length")
        << withHeaders(invite, baseHeaders + cseq + "Content-Length: -1\r\n") << false << 0 << true;
    QTest::newRow("huge Content-Length")
        << withHeaders(invite, baseHeaders + cseq + "Content-Length: 99999999999999\r\n") << false << 0
        << true;
    QTest::newRow("two different Content-Length")
        << withHeaders(invite, baseHeaders + cseq + "Content-Length: 1\r\nl: 2\r\n", "ab") << false << 0
        << true;
    QTest::newRow("bare LF line ends")
        << QByteArray(withHeaders(invite, baseHeaders + cseq)).replace("\r\n", "\n") << true << 0 << true;
    QTest::newRow("blank lines before the start line")
        << QByteArray("\r\n\r\n" + withHeaders(invite, baseHeaders + cseq)) << true << 0 << true;
    QTest::newRow("missing Call-ID") << withHeaders(
        invite, QByteArray(baseHeaders).replace("Call-ID: c1\r\n", "") + cseq)
                                     << false << 0 << true;
    QTest::newRow("missing Via") << withHeaders(
        invite, QByteArray(baseHeaders).replace("Via: SIP/2.0/WS h.invalid;branch=z9hG4bK1\r\n", "") + cseq)
                                 << false << 0 << true;
    QTest::newRow("CSeq of another method")
        << withHeaders(invite, baseHeaders + "CSeq: 1 BYE\r\n") << false << 0 << true;
    QTest::newRow("CSeq without number")
        << withHeaders(invite, baseHeaders + "CSeq: INVITE\r\n") << false << 0 << true;
    QTest::newRow("CSeq number too big")
        << withHeaders(invite, baseHeaders + "CSeq: 4294967296 INVITE\r\n") << false << 0 << true;
    QTest::newRow("header without colon")
        << withHeaders(invite, baseHeaders + cseq + "Subject hello\r\n") << false << 0 << true;
    QTest::newRow("control character in a value")
        << withHeaders(invite, baseHeaders + cseq + QByteArray("Subject: a\0b\r\n", 14)) << false << 0
        << true;
    QTest::newRow("control character in a folded line")
        << withHeaders(invite, baseHeaders + cseq + "Subject: a\r\n b\x01c\r\n") << false << 0 << true;
    QTest::newRow("space inside a header name")
        << withHeaders(invite, baseHeaders + cseq + "Sub ject: a\r\n") << false << 0 << true;
    QTest::newRow("unterminated headers")
        << QByteArray(invite + "\r\n" + baseHeaders + cseq) << false << 0 << true;
    QTest::newRow("SIP/3.0 request") << withHeaders("INVITE sip:b@x SIP/3.0", baseHeaders + cseq) << false
                                     << 0 << true;
    QTest::newRow("request URI without scheme")
        << withHeaders("INVITE bob SIP/2.0", baseHeaders + cseq) << false << 0 << true;
    QTest::newRow("method with bad characters")
        << withHeaders("INV<ITE sip:b@x SIP/2.0", baseHeaders + "CSeq: 1 INV<ITE\r\n") << false << 0 << false;
    QTest::newRow("unknown method is fine")
        << withHeaders("FOO sip:b@x SIP/2.0", baseHeaders + "CSeq: 1 FOO\r\n") << true << 0 << true;
    QTest::newRow("From without URI") << withHeaders(invite,
        QByteArray(baseHeaders).replace("From: <sip:a@x>;tag=1", "From: \"unterminated <sip:a@x>") + cseq)
                                      << false << 0 << true;
    QTest::newRow("empty") << QByteArray() << false << 0 << false;
    QTest::newRow("garbage") << QByteArray("\x01\x02\xff\xfe garbage\r\n\r\n") << false << 0 << false;
    QTest::newRow("response") << withHeaders("SIP/2.0 180 Ringing", baseHeaders + cseq) << true << 0 << false;
    QTest::newRow("response with empty reason")
        << withHeaders("SIP/2.0 200 ", baseHeaders + cseq) << true << 0 << false;
    QTest::newRow("response status 99")
        << withHeaders("SIP/2.0 099 Odd", baseHeaders + cseq) << false << 0 << false;
    QTest::newRow("response status 700")
        << withHeaders("SIP/2.0 700 Odd", baseHeaders + cseq) << false << 0 << false;
    QTest::newRow("response status 4 digits")
        << withHeaders("SIP/2.0 2000 OK", baseHeaders + cseq) << false << 0 << false;
    QTest::newRow("response status letters")
        << withHeaders("SIP/2.0 abc OK", baseHeaders + cseq) << false << 0 << false;
    QTest::newRow("response missing CSeq")
        << withHeaders("SIP/2.0 200 OK", baseHeaders) << false << 0 << false;
    QTest::newRow("UTF-8 display name") << withHeaders(invite,
        QByteArray(baseHeaders).replace("From: <sip:a@x>", "From: \"Jürgen Müller\" <sip:a@x>") + cseq)
                                        << true << 0 << true;
}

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
        QCOMPARE(int(result.message->body.size()), bodySize);
    } else {
        QVERIFY(!result.error.isEmpty());
    }
    QCOMPARE(result.looksLikeRequest, looksLikeRequest);
}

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
    QCOMPARE(m.toTag(), QByteArray());
    QCOMPARE(m.header("x-uniqueid"), QByteArray("1700000000.42"));
    QCOMPARE(m.body, QByteArray("v=0\n"));
    const auto from = parseNameAddr(m.header("From"));
    QVERIFY(from);
    QCOMPARE(from->displayName, QByteArray("Alice \"A\", Sales"));
    // a quoted comma is not a list separator
    QCOMPARE(m.headerValues("From").size(), 1);
}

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
    QCOMPARE(m.topViaBranch(), QByteArray("z9hG4bKa"));
    QCOMPARE(m.headerValues("Via").size(), 3);
    const auto contacts = m.headerValues("Contact");
    QCOMPARE(contacts.size(), 2);
    QCOMPARE(parseNameAddr(contacts[1])->displayName, QByteArray("Quoted, Name"));
    QCOMPARE(parseNameAddr(contacts[1])->param("expires"), std::optional<QByteArray>("30"));
    QCOMPARE(m.header("Subject"), QByteArray("first second"));
    QVERIFY(sameHeaderName("i", "Call-ID"));
    QVERIFY(sameHeaderName("CALL-id", "i"));
    QVERIFY(!sameHeaderName("i", "Via"));
    QVERIFY(sameHeaderName("r", "Refer-To"));
    QVERIFY(sameHeaderName("b", "referred-by"));
}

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

void TestSipParser::writesWhatItReads()
{
    SipMessage message = SipMessage::request("MESSAGE", "sip:b@x");
    message.addHeader("Via", "SIP/2.0/WSS h.invalid;branch=z9hG4bKx");
    message.addHeader("From", "\"A \\\"B\\\"\" <sip:a@x>;tag=9");
    message.addHeader("To", "<sip:b@x>");
    message.addHeader("Call-ID", "id-1");
    message.addHeader("CSeq", "3 MESSAGE");
    message.addHeader("Content-Length", "999"); // replaced by the real length
    message.body = "\"scheme\":\"aGVsbG8=\"";
    const QByteArray wire = message.serialize();
    QVERIFY(wire.contains("Content-Length: 19\r\n"));
    QVERIFY(!wire.contains("999"));
    const auto parsed = parseSipMessage(wire);
    QVERIFY(parsed.message);
    QCOMPARE(parsed.message->body, message.body);
    QCOMPARE(parsed.message->fromTag(), QByteArray("9"));
    QCOMPARE(parseNameAddr(parsed.message->header("From"))->displayName, QByteArray("A \"B\""));

    SipMessage response = SipMessage::response(486, {});
    QCOMPARE(response.reason, QByteArray("Busy Here"));
}

void TestSipParser::splitsLists_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QList<QByteArray>>("entries");
    QTest::newRow("plain") << QByteArray("a, b ,c") << QList<QByteArray> { "a", "b", "c" };
    QTest::newRow("quoted comma") << QByteArray("\"x, y\" <sip:a>, <sip:b>")
                                  << QList<QByteArray> { "\"x, y\" <sip:a>", "<sip:b>" };
    QTest::newRow("escaped quote") << QByteArray("\"x\\\", y\" <sip:a>, b")
                                   << QList<QByteArray> { "\"x\\\", y\" <sip:a>", "b" };
    QTest::newRow("comma in angle brackets")
        << QByteArray("<sip:a?h=1,2>, <sip:b>") << QList<QByteArray> { "<sip:a?h=1,2>", "<sip:b>" };
    QTest::newRow("empty entries") << QByteArray(" , a,, ") << QList<QByteArray> { "a" };
}

void TestSipParser::splitsLists()
{
    QFETCH(QByteArray, value);
    QFETCH(QList<QByteArray>, entries);
    QCOMPARE(splitSipList(value), entries);
}

void TestSipParser::readsNameAddr_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("displayName");
    QTest::addColumn<QByteArray>("uri");
    QTest::addColumn<QByteArray>("tag");
    QTest::newRow("quoted") << QByteArray("\"Bob\" <sip:bob@x>;tag=a1") << true << QByteArray("Bob")
                            << QByteArray("sip:bob@x") << QByteArray("a1");
    QTest::newRow("token name") << QByteArray("Bob Smith <sip:bob@x;lr>;tag=a1") << true
                                << QByteArray("Bob Smith") << QByteArray("sip:bob@x;lr") << QByteArray("a1");
    QTest::newRow("addr-spec params belong to the header")
        << QByteArray("sip:bob@x;tag=zz") << true << QByteArray() << QByteArray("sip:bob@x")
        << QByteArray("zz");
    QTest::newRow("quoted tag") << QByteArray("<sip:bob@x>;tag=\"q;t\"") << true << QByteArray()
                                << QByteArray("sip:bob@x") << QByteArray("q;t");
    QTest::newRow("unclosed angle") << QByteArray("<sip:bob@x") << false << QByteArray() << QByteArray()
                                    << QByteArray();
    QTest::newRow("unterminated quote")
        << QByteArray("\"Bob <sip:bob@x>") << false << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("empty") << QByteArray("  ") << false << QByteArray() << QByteArray() << QByteArray();
}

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
    QTEST(addr->param("tag").value_or(QByteArray()), "tag");
}

void TestSipParser::readsUri_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("full") << QByteArray("sip:agent%201:pw@10.0.0.1:5071;transport=ws?X=1") << true
                          << QByteArray("agent 1") << QByteArray("10.0.0.1") << 5071;
    QTest::newRow("host only") << QByteArray("sip:example.com") << true << QByteArray()
                               << QByteArray("example.com") << 0;
    QTest::newRow("ipv6") << QByteArray("sips:u@[::1]:5061") << true << QByteArray("u") << QByteArray("[::1]")
                          << 5061;
    QTest::newRow("tel is not sip") << QByteArray("tel:+123") << false << QByteArray() << QByteArray() << 0;
    QTest::newRow("bad port") << QByteArray("sip:u@h:99999") << false << QByteArray() << QByteArray() << 0;
    QTest::newRow("no host") << QByteArray("sip:u@") << false << QByteArray() << QByteArray() << 0;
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

void TestSipParser::computesDigest()
{
    // RFC 2617, 3.5
    SipDigestChallenge challenge;
    challenge.realm = "testrealm@host.com";
    challenge.nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
    challenge.opaque = "5ccc069c403ebaf9f0171e9517f40e41";
    challenge.qopAuth = true;
    QCOMPARE(
        sipDigestResponse(challenge, "Mufasa", "Circle Of Life", "GET", "/dir/index.html", 1, "0a4f113b"),
        QByteArray("6629fae49393a05397450978507c4ef1"));
    const QByteArray header = sipDigestAuthorization(
        challenge, "Mufasa", "Circle Of Life", "GET", "/dir/index.html", 1, "0a4f113b");
    QVERIFY(header.contains("nc=00000001"));
    QVERIFY(header.contains("qop=auth"));
    QVERIFY(header.contains("opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""));
    QVERIFY(!header.contains("Circle Of Life"));
}

void TestSipParser::readsChallenges_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("qop");
    QTest::addColumn<bool>("stale");
    QTest::newRow("kamailio") << QByteArray("Digest realm=\"127.0.0.1\", nonce=\"Zq+abc\", qop=\"auth\"")
                              << true << true << false;
    QTest::newRow("qop list") << QByteArray(
        "Digest realm=\"r\", nonce=\"n\", qop=\"auth-int,auth\", stale=TRUE")
                              << true << true << true;
    QTest::newRow("no qop") << QByteArray("digest realm=\"r\",nonce=\"n\",algorithm=MD5") << true << false
                            << false;
    QTest::newRow("other algorithm") << QByteArray("Digest realm=\"r\", nonce=\"n\", algorithm=SHA-256")
                                     << false << false << false;
    QTest::newRow("basic") << QByteArray("Basic realm=\"r\"") << false << false << false;
    QTest::newRow("no nonce") << QByteArray("Digest realm=\"r\"") << false << false << false;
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

void TestSipParser::checksHeaderValues_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("safe");
    QTest::newRow("digits") << QByteArray("12345") << true;
    QTest::newRow("tab") << QByteArray("a\tb") << true;
    QTest::newRow("utf-8") << QByteArray("Jürgen") << true;
    QTest::newRow("CRLF injection") << QByteArray("123\r\nVia: evil") << false;
    QTest::newRow("LF") << QByteArray("1\n2") << false;
    QTest::newRow("NUL") << QByteArray("1\0002", 3) << false;
    QTest::newRow("DEL") << QByteArray("1\x7f") << false;
    QTest::newRow("escape") << QByteArray("\x1b[0m") << false;
}

void TestSipParser::checksHeaderValues()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, safe);
    QCOMPARE(isSafeHeaderValue(value), safe);
    bool threw = false;
    try {
        requireSafeHeader("X-spy-unique", value);
    } catch (const std::invalid_argument &) {
        threw = true;
    }
    QCOMPARE(threw, !safe);
}

void TestSipParser::readsSdpDirection_data()
{
    QTest::addColumn<QByteArray>("sdp");
    QTest::addColumn<int>("direction");
    QTest::newRow("default") << QByteArray("v=0\r\nm=audio 9 RTP/AVP 0\r\n") << int(MediaDirection::sendrecv);
    QTest::newRow("media sendonly") << QByteArray("v=0\r\nm=audio 9 RTP/AVP 0\r\na=sendonly\r\n")
                                    << int(MediaDirection::sendonly);
    QTest::newRow("session inactive")
        << QByteArray("v=0\r\na=inactive\r\nm=audio 9 RTP/AVP 0\r\n") << int(MediaDirection::inactive);
    QTest::newRow("media overrides session")
        << QByteArray("v=0\r\na=sendonly\r\nm=audio 9 RTP/AVP 0\r\na=sendrecv\r\n")
        << int(MediaDirection::sendrecv);
    QTest::newRow("old hold address")
        << QByteArray("v=0\r\nc=IN IP4 0.0.0.0\r\nm=audio 9 RTP/AVP 0\r\n") << int(MediaDirection::sendonly);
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

QTEST_GUILESS_MAIN(TestSipParser)
#include "tst_sip_parser.moc"
