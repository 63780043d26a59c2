#include "api/api_json_parser.h"

#include "api/json_events.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv {

namespace {

/// Builds the ordered value from the parser's events.
class OrderedBuilder final : public nlohmann::json_sax<Json>
{
public:
    /// Up to this many keys an object is searched directly; beyond, its keys are indexed.
    static constexpr std::size_t linearLimit = 16;

    Json root;

    bool null() override { return put(Json(nullptr)); }
    bool boolean(bool value) override { return put(Json(value)); }
    bool number_integer(number_integer_t value) override { return put(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return put(Json(value)); }
    bool number_float(number_float_t value, const string_t &) override { return put(Json(value)); }
    bool string(string_t &value) override { return put(Json(std::move(value))); }
    bool binary(binary_t &value) override { return put(Json::binary(std::move(value))); }

    bool start_object(std::size_t) override
    {
        checkDepth();
        Json *object = put(Json::object());
        m_stack.push_back(Frame { object, {}, {} });
        return true;
    }

    bool key(string_t &value) override
    {
        m_stack.back().key = std::move(value);
        return true;
    }

    bool end_object() override
    {
        m_stack.pop_back();
        return true;
    }

    bool start_array(std::size_t) override
    {
        checkDepth();
        Json *array = put(Json::array());
        m_stack.push_back(Frame { array, {}, {} });
        return true;
    }

    bool end_array() override
    {
        m_stack.pop_back();
        return true;
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &error) override
    {
        // Thrown as the plain parse throws it, by its own kind.
        if (const auto *parseError = dynamic_cast<const nlohmann::json::parse_error *>(&error))
            throw *parseError;
        if (const auto *outOfRange = dynamic_cast<const nlohmann::json::out_of_range *>(&error))
            throw *outOfRange;
        throw std::runtime_error(error.what());
    }

private:
    void checkDepth() const
    {
        if (m_stack.size() >= std::size_t(maxJsonDepth))
            throw Json::parse_error::create(
                0, 0, "nesting deeper than " + std::to_string(maxJsonDepth) + " levels", nullptr);
    }

    struct Frame
    {
        Json *value;
        string_t key; ///< the key of the next member (objects)
        std::unique_ptr<std::unordered_map<std::string, std::size_t>> index; ///< key to position
    };

    /// Places a value at the current position; the placed value (stable until its parent grows).
    Json *put(Json value)
    {
        if (m_stack.empty()) {
            root = std::move(value);
            return &root;
        }
        Frame &frame = m_stack.back();
        if (frame.value->is_array()) {
            auto *array = frame.value->get_ptr<Json::array_t *>();
            array->push_back(std::move(value));
            return &array->back();
        }
        auto *object = frame.value->get_ptr<Json::object_t *>();
        if (frame.index) {
            const auto [it, added] = frame.index->try_emplace(frame.key, object->size());
            if (!added) {
                Json &slot = (object->begin() + std::ptrdiff_t(it->second))->second;
                slot = std::move(value);
                return &slot;
            }
        } else {
            for (auto &member : *object) {
                if (member.first == frame.key) {
                    member.second = std::move(value);
                    return &member.second;
                }
            }
            if (object->size() == linearLimit) {
                frame.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
                frame.index->reserve(linearLimit * 4);
                std::size_t position = 0;
                for (const auto &member : *object)
                    frame.index->emplace(member.first, position++);
                frame.index->emplace(frame.key, object->size());
            }
        }
        // The key is not there yet: append (the vector under the ordered map keeps the order).
        object->Json::object_t::Container::emplace_back(std::move(frame.key), std::move(value));
        return &object->back().second;
    }

    std::vector<Frame> m_stack;
};

} // namespace

Json ApiJsonParser::parse(const char *begin, const char *end)
{
    // Our own event reader hands the same events as nlohmann's for every text and refuses the
    // same texts, several times faster; it gives no reason for a refusal, so a text it refuses
    // is read again by nlohmann's parser, which throws the error the callers show.
    {
        OrderedBuilder builder;
        if (parseJsonEvents(begin, end, builder))
            return std::move(builder.root);
    }
    OrderedBuilder builder;
    Json::sax_parse(begin, end, &builder);
    return std::move(builder.root);
}

} // namespace qv
