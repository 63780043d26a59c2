// libFuzzer target for the SIP message parser and the header grammar readers.
// Built and run by scripts/fuzz_sip.

#include "sip/sip_digest.h"
#include "sip/sip_grammar.h"
#include "sip/sip_header_check.h"
#include "sip/sip_message.h"
#include "sip/sip_syntax.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Tries the input as a whole message first, then hands the same bytes to the single readers. A
// broken rule ends in std::abort(), which libFuzzer reports as a crash; calls whose results are
// dropped are run only to see whether they survive.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qv::SipParseResult result = qv::parseSipMessage(input);
    if (result.message) {
        const qv::SipMessage &message = *result.message;
        // what is written must read back the same
        const QByteArray wire = message.serialize();
        const qv::SipParseResult again = qv::parseSipMessage(wire);
        // The message is tested first because the comparisons after it dereference it.
        if (!again.message || again.message->body != message.body
            || again.message->callId() != message.callId() || again.message->cseq() != message.cseq())
            std::abort();
        for (const auto &header : message.headers) {
            qv::splitSipList(header.second);
            qv::parseNameAddr(header.second);
            qv::isSafeHeaderValue(header.second);
        }
        // The parser and the validator must agree: a request that was accepted has a URI the
        // validator accepts too. Responses are exempt.
        if (message.isRequest && !qv::isValidRequestUri(message.requestUri))
            std::abort();
        message.topViaBranch();
        message.fromTag();
        message.toTag();
        message.headerValues("Contact");
        qv::parseSipUri(message.requestUri);
        qv::parseSipDigestChallenge(message.header("WWW-Authenticate"));
    } else if (result.partial) {
        result.partial->callId();
    }
    // a refused request is answered from its partial message: it must name its status
    if (!result.message && result.statusCode != 400 && result.statusCode != 505)
        std::abort();
    // From here the readers get raw bytes, including ones the message parser refused.
    qv::parseNameAddr(input);
    // URI headers begin at a question mark: "sip:a@b?x=y" may report them, "sip:a@b" may not.
    if (const auto uri = qv::parseSipUri(input); uri && uri->hasHeaders && !input.contains('?'))
        std::abort();
    qv::isValidRequestUri(input);
    qv::isValidViaValue(input);
    qv::isValidAddressValue(input);
    qv::isValidContactValue(input);
    qv::hasOnlyQuotedControls(input);
    qv::parseSipParams(input);
    qv::sipPercentDecode(input);
    qv::parseSipDigestChallenge(input);
    return 0;
}
