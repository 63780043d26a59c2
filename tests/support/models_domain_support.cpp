/*
 * Turns JSON values and failed reads into text that tests can compare, and builds JSON from short
 * literals.
 */
#include "support/models_domain_support.h"

namespace qv::test {

QString readFailure(const std::function<void()> &read)
{
    try {
        read();
    } catch (const JsonReadError &error) {
        return error.key().isEmpty() ? error.record() + u':' : error.key();
    }
    return {};
}

QString dump(const Json &value)
{
    return QString::fromStdString(value.dump());
}

Json json(const char *text)
{
    QByteArray bytes(text);
    // Every apostrophe becomes a double quote, so the text cannot carry one inside a value.
    bytes.replace('\'', '"');
    return Json::parse(bytes.constData(), bytes.constData() + bytes.size());
}

} // namespace qv::test
