#include "data_providers/api_data_providers/opened_dialogs_reader.h"

#include "api/api_json_parser.h"
#include "api/json_events.h"
#include "data_providers/api_data_providers/domain_api_support.h"
#include "models/messenger/message_time.h"
#include "services/helpers/transformer_helper.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace qv {

namespace {

/// The fields of one dialogue, in the order of `fieldNames`.
enum Field {
    id,
    externalChatId,
    userName,
    integrationName,
    googleClientId,
    fio,
    phone,
    lastMessage,
    lastMessageMediaType,
    direction,
    transferredByFio,
    lastMessageTime,
    unreadCount,
    fieldCount,
    unknownField = fieldCount,
};

constexpr std::array<std::string_view, fieldCount> fieldNames { "id", "external_chat_id", "userName",
    "integrationName", "googleClientId", "fio", "phone", "lastMessage", "lastMessageMediaType", "direction",
    "transferredByFio", "lastMessageTime", "unreadCount" };

/// The fields every dialogue must carry as texts.
constexpr int requiredTexts = phone + 1;

Field fieldOf(const std::string &key)
{
    for (int i = 0; i < fieldCount; ++i) {
        if (fieldNames[std::size_t(i)] == key)
            return Field(i);
    }
    return unknownField;
}

class TolerantReader;

/// Where the reader is in the answer.
enum class Place { top, topValue, result, dialogue, dialogueValue };

/**
 * The SAX handler: it follows the plain form and stops (returns false) at the first thing
 * that is not of it, marking the answer irregular. A value of a member it does not read is
 * passed over, however nested.
 */
class Reader
{
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit Reader(std::size_t most)
        : m_most(std::max<std::size_t>(most, 1))
    { }

    friend class TolerantReader;

    /// One element of the result list, in the service's order: a dialogue read as it passed,
    /// or one left to be read on its own (its text, or its value when it is no object).
    struct Entry
    {
        std::optional<MessengerDialog> dialog;
        const char *begin = nullptr;
        const char *end = nullptr;
        std::optional<Json> value;
    };

    QList<Entry> entries;
    std::size_t listed = 0;
    bool complete = false;

    bool null()
    {
        if (skipping())
            return true;
        switch (m_place) {
        case Place::topValue:
            // A null error is none; a null result is not a list.
            m_place = Place::top;
            return m_topKey != TopKey::result;
        case Place::dialogueValue:
            m_place = Place::dialogue;
            switch (m_field) {
            case lastMessage:
            case lastMessageMediaType:
            case transferredByFio:
            case lastMessageTime:
            case unreadCount:
                // Read as missing: the general reader's optional fields.
                m_seen[m_field] = false;
                return true;
            case direction:
                m_fromManager = false;
                return true;
            case unknownField:
                return true;
            default:
                return false; // a required text
            }
        default:
            return false;
        }
    }

    bool boolean(bool)
    {
        if (skipping())
            return true;
        if (m_place == Place::topValue)
            return topScalar();
        if (m_place != Place::dialogueValue)
            return false;
        m_place = Place::dialogue;
        if (m_field == direction) {
            m_seen[direction] = true;
            m_fromManager = false;
            return true;
        }
        return m_field == unknownField;
    }

    bool number_integer(number_integer_t value) { return number(value); }

    bool number_unsigned(number_unsigned_t value)
    {
        if (value > number_unsigned_t(std::numeric_limits<qint64>::max()))
            return skipping() || (m_place == Place::dialogueValue && m_field == unknownField && leaveValue());
        return number(qint64(value));
    }

    bool number_float(number_float_t, const string_t &)
    {
        if (skipping())
            return true;
        if (m_place == Place::topValue)
            return topScalar();
        // A real where a whole number or a direction is read is left to the general reader.
        return m_place == Place::dialogueValue && m_field == unknownField && leaveValue();
    }

    bool string(string_t &value)
    {
        if (skipping())
            return true;
        if (m_place == Place::topValue)
            return topScalar();
        if (m_place != Place::dialogueValue)
            return false;
        m_place = Place::dialogue;
        if (m_field == unknownField)
            return true;
        if (m_field == lastMessageTime || m_field == unreadCount)
            return false;
        m_seen[m_field] = true;
        if (m_field == direction) {
            m_fromManager = value == "0";
            return true;
        }
        m_texts[m_field] = QString::fromUtf8(value.data(), qsizetype(value.size()));
        return true;
    }

    bool binary(binary_t &) { return false; }

    bool start_object(std::size_t)
    {
        if (++m_depth > maxJsonDepth)
            return false;
        if (skipping())
            return true;
        switch (m_place) {
        case Place::top:
            if (m_depth != 1)
                return false;
            return true;
        case Place::topValue:
            if (m_topKey != TopKey::other)
                return false;
            return skipValue();
        case Place::result:
            m_place = Place::dialogue;
            startDialogue();
            return true;
        case Place::dialogueValue:
            return m_field == unknownField && skipValue();
        case Place::dialogue:
            break;
        }
        return false;
    }

    bool key(string_t &key)
    {
        if (skipping())
            return true;
        if (m_place == Place::top) {
            m_topKey = key == "result" ? TopKey::result : key == "error" ? TopKey::error : TopKey::other;
            m_place = Place::topValue;
            return true;
        }
        if (m_place == Place::dialogue) {
            m_field = fieldOf(key);
            m_place = Place::dialogueValue;
            return true;
        }
        return false;
    }

    bool end_object()
    {
        --m_depth;
        if (skipping())
            return endSkipped();
        if (m_place == Place::dialogue) {
            m_place = Place::result;
            return endDialogue();
        }
        if (m_place == Place::top && m_depth == 0) {
            complete = m_resultRead;
            return complete;
        }
        return false;
    }

    bool start_array(std::size_t)
    {
        if (++m_depth > maxJsonDepth)
            return false;
        if (skipping())
            return true;
        if (m_place == Place::topValue && m_topKey == TopKey::result && !m_resultRead) {
            m_place = Place::result;
            return true;
        }
        if (m_place == Place::topValue && m_topKey == TopKey::other)
            return skipValue();
        if (m_place == Place::dialogueValue && m_field == unknownField)
            return skipValue();
        return false;
    }

    bool end_array()
    {
        --m_depth;
        if (skipping())
            return endSkipped();
        if (m_place == Place::result) {
            m_place = Place::top;
            m_resultRead = true;
            return true;
        }
        return false;
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

private:
    enum class TopKey { result, error, other };

    bool skipping() const { return m_skipBelow > 0; }

    /// Passes over the nested value just opened.
    bool skipValue()
    {
        m_skipBelow = m_depth - 1;
        return true;
    }

    bool endSkipped()
    {
        if (m_depth <= m_skipBelow) {
            m_skipBelow = 0;
            m_place = m_place == Place::topValue ? Place::top : Place::dialogue;
        }
        return true;
    }

    bool leaveValue()
    {
        m_place = Place::dialogue;
        return true;
    }

    /// A scalar member of the answer: fine unless it is the result or the error.
    bool topScalar()
    {
        m_place = Place::top;
        return m_topKey == TopKey::other;
    }

    bool number(qint64 value)
    {
        if (skipping())
            return true;
        if (m_place == Place::topValue)
            return topScalar();
        if (m_place != Place::dialogueValue)
            return false;
        m_place = Place::dialogue;
        switch (m_field) {
        case direction:
            m_seen[direction] = true;
            m_fromManager = value == 0;
            return true;
        case lastMessageTime:
        case unreadCount:
            m_seen[m_field] = true;
            m_numbers[m_field == lastMessageTime ? 0 : 1] = value;
            return true;
        case unknownField:
            return true;
        default:
            return false;
        }
    }

    void startDialogue()
    {
        m_seen.fill(false);
        m_fromManager = false;
    }

    bool endDialogue()
    {
        for (int i = 0; i < requiredTexts; ++i) {
            if (!m_seen[std::size_t(i)])
                return false;
        }
        MessengerDialog::Fields f;
        f.id = std::move(m_texts[id]);
        f.externalChatId = std::move(m_texts[externalChatId]);
        f.userName = std::move(m_texts[userName]);
        f.integrationName = std::move(m_texts[integrationName]);
        f.googleClientId = std::move(m_texts[googleClientId]);
        f.fio = std::move(m_texts[fio]);
        f.phone = std::move(m_texts[phone]);
        if (m_seen[lastMessage])
            f.lastMessage = std::move(m_texts[lastMessage]);
        if (f.lastMessage.isEmpty())
            f.lastMessage = notTextMessagePlaceholder();
        if (m_seen[lastMessageMediaType])
            f.lastMessageMediaType = std::move(m_texts[lastMessageMediaType]);
        f.direction = m_fromManager ? MessengerDialogChatMessageDirection::fromManager
                                    : MessengerDialogChatMessageDirection::fromClient;
        if (m_seen[transferredByFio])
            f.transferredByFio = std::move(m_texts[transferredByFio]);
        if (m_seen[lastMessageTime]) {
            const QDateTime time = QDateTime::fromSecsSinceEpoch(m_numbers[0], Qt::UTC);
            if (!time.isValid())
                return false;
            f.lastMessageTime = localTimeOf(time.toMSecsSinceEpoch());
        }
        if (m_seen[unreadCount])
            f.unreadCount = m_numbers[1];
        for (QString &text : m_texts)
            text = QString();
        keep(MessengerDialog(std::move(f)));
        return true;
    }

    void keep(MessengerDialog dialog) { keep(Entry { std::move(dialog), nullptr, nullptr, std::nullopt }); }

    void keep(Entry entry)
    {
        entries.append(std::move(entry));
        ++listed;
        // Only the newest are kept: the older half goes once twice the bound is held.
        if (std::size_t(entries.size()) >= 2 * m_most)
            entries.remove(0, entries.size() - qsizetype(m_most));
    }

    /// Whether the next value is an element of the result list.
    bool atResultElement() const { return !skipping() && m_place == Place::result; }

    /// Back in the result list at `depth` after an element read elsewhere.
    void resumeInResult(int depth)
    {
        m_place = Place::result;
        m_depth = depth;
        m_skipBelow = 0;
        for (QString &text : m_texts)
            text = QString();
    }

    Place m_place = Place::top;
    TopKey m_topKey = TopKey::other;
    Field m_field = unknownField;
    int m_depth = 0;
    /// While above zero: the depth of the container whose member's value is passed over.
    int m_skipBelow = 0;
    bool m_resultRead = false;
    std::array<bool, fieldCount> m_seen {};
    std::array<QString, fieldCount> m_texts;
    std::array<qint64, 2> m_numbers {};
    bool m_fromManager = false;
    std::size_t m_most;
};

/**
 * Hands the events on to the Reader; a dialogue the Reader cannot take (a field missing or of
 * another kind, an element that is no object) is read on its own the general way, from its
 * own text, and skipped if that fails too. One such entry thus costs its own few bytes, not a
 * second reading of the whole answer.
 */
class TolerantReader
{
public:
    using number_integer_t = Reader::number_integer_t;
    using number_unsigned_t = Reader::number_unsigned_t;
    using number_float_t = Reader::number_float_t;
    using string_t = Reader::string_t;
    using binary_t = Reader::binary_t;

    explicit TolerantReader(Reader &reader)
        : m_reader(reader)
    { }

    void at(const char *position) { m_at = position; }

    bool null()
    {
        return scalar([this] { return m_reader.null(); }, [] { return Json(); });
    }
    bool boolean(bool value)
    {
        return scalar([this, value] { return m_reader.boolean(value); }, [value] { return Json(value); });
    }
    bool number_integer(number_integer_t value)
    {
        return scalar(
            [this, value] { return m_reader.number_integer(value); }, [value] { return Json(value); });
    }
    bool number_unsigned(number_unsigned_t value)
    {
        return scalar(
            [this, value] { return m_reader.number_unsigned(value); }, [value] { return Json(value); });
    }
    bool number_float(number_float_t value, const string_t &token)
    {
        return scalar([this, value, &token] { return m_reader.number_float(value, token); },
            [value] { return Json(value); });
    }
    bool string(string_t &value)
    {
        return scalar([this, &value] { return m_reader.string(value); }, [&value] { return Json(value); });
    }
    bool key(string_t &value)
    {
        if (m_bad)
            return true;
        return check(m_reader.key(value));
    }
    bool binary(binary_t &value) { return m_reader.binary(value); }
    bool start_object(std::size_t size)
    {
        return open([this, size] { return m_reader.start_object(size); });
    }
    bool start_array(std::size_t size)
    {
        return open([this, size] { return m_reader.start_array(size); });
    }
    bool end_object()
    {
        return close([this] { return m_reader.end_object(); });
    }
    bool end_array()
    {
        return close([this] { return m_reader.end_array(); });
    }
    bool parse_error(std::size_t at, const std::string &token, const nlohmann::detail::exception &error)
    {
        return m_reader.parse_error(at, token, error);
    }

private:
    template<class F, class V> bool scalar(F forward, V value)
    {
        if (m_bad)
            return true;
        if (m_element == 0 && m_reader.atResultElement()) {
            // An element that is no object at all: the general reader says why.
            m_reader.keep(Reader::Entry { std::nullopt, nullptr, nullptr, value() });
            return true;
        }
        return check(forward());
    }

    template<class F> bool open(F forward)
    {
        ++m_depth;
        if (m_bad)
            return true;
        if (m_element == 0 && m_reader.atResultElement()) {
            m_element = m_depth;
            m_elementStart = m_at - 1;
        }
        return check(forward());
    }

    template<class F> bool close(F forward)
    {
        const int depth = m_depth--;
        if (m_bad) {
            if (depth == m_element)
                recover();
            return true;
        }
        const bool read = forward();
        if (!read && depth == m_element) {
            // Refused at its very end (a field it must carry is missing).
            m_bad = true;
            recover();
            return true;
        }
        if (read && depth == m_element)
            m_element = 0;
        return check(read);
    }

    /// A refusal inside an element marks it for reading on its own; anywhere else it ends
    /// the reading (the caller then reads the whole answer the general way).
    bool check(bool read)
    {
        if (read)
            return true;
        if (m_element == 0)
            return false;
        m_bad = true;
        return true;
    }

    void recover()
    {
        const char *begin = m_elementStart;
        const char *end = m_at;
        m_bad = false;
        m_element = 0;
        m_reader.resumeInResult(m_depth);
        // Read once the list is over, and only if it is among the newest that are kept.
        m_reader.keep(Reader::Entry { std::nullopt, begin, end, std::nullopt });
    }

    Reader &m_reader;
    const char *m_at = nullptr;
    int m_depth = 0;
    /// The depth of the result's element being read (0: none), where it begins, and whether
    /// the Reader refused it.
    int m_element = 0;
    const char *m_elementStart = nullptr;
    bool m_bad = false;
};

} // namespace

std::optional<OpenedDialogsAnswer> readOpenedDialogsAnswer(QByteArrayView text, std::size_t most)
{
    Reader reader(most);
    TolerantReader tolerant(reader);
    const char *begin = text.data();
    const char *end = begin + text.size();
    if (!parseJsonEvents(begin, end, tolerant) || !reader.complete)
        return std::nullopt;
    if (std::size_t(reader.entries.size()) > most)
        reader.entries.remove(0, reader.entries.size() - qsizetype(most));
    OpenedDialogsAnswer answer;
    answer.listed = reader.listed;
    answer.dialogs.reserve(reader.entries.size());
    // As the general reader does with the newest of the list: what cannot be read is skipped.
    for (Reader::Entry &entry : reader.entries) {
        if (entry.dialog) {
            answer.dialogs.append(std::move(*entry.dialog));
            continue;
        }
        try {
            answer.dialogs.append(MessengerDialog::fromJson(
                entry.value ? *entry.value : ApiJsonParser::parse(entry.begin, entry.end)));
        } catch (const std::exception &error) {
            if (answer.skipped++ == 0)
                answer.firstSkipReason = DomainApi::reasonOf(error);
        }
    }
    std::reverse(answer.dialogs.begin(), answer.dialogs.end());
    return answer;
}

} // namespace qv
