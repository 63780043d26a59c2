#pragma once

#include "models/json.h"

#include <QByteArray>

namespace qv {

/**
 * @brief Parses an answer body into an ordered JSON value in linear time.
 *
 * The result equals `Json::parse` of the same text, key order included (a key that comes
 * twice in one object keeps its first place and its last value). The plain parse looks
 * every new key of an object up linearly, so an answer with one object of thousands of
 * keys (the staff list keyed by member) costs quadratic time; this one indexes the keys
 * of large objects while it reads them.
 *
 * Malformed text throws nlohmann::json::parse_error, as the plain parse does; so does
 * nesting deeper than maxJsonDepth.
 */
class ApiJsonParser
{
public:
    static Json parse(const char *begin, const char *end);
    static Json parse(const QByteArray &text)
    {
        return parse(text.constData(), text.constData() + text.size());
    }
    static Json parse(const std::string &text) { return parse(text.data(), text.data() + text.size()); }
};

} // namespace qv
