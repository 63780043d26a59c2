#include "data_providers/api_data_providers/opened_dialogs_reader.h"

#include "api/json_events.h"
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

    QList<MessengerDialog> dialogs;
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
        dialogs.append(MessengerDialog(std::move(f)));
        ++listed;
        // Only the newest are kept: the older half goes once twice the bound is held.
        if (std::size_t(dialogs.size()) >= 2 * m_most)
            dialogs.remove(0, dialogs.size() - qsizetype(m_most));
        return true;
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

} // namespace

std::optional<OpenedDialogsAnswer> readOpenedDialogsAnswer(QByteArrayView text, std::size_t most)
{
    Reader reader(most);
    const char *begin = text.data();
    const char *end = begin + text.size();
    if (!parseJsonEvents(begin, end, reader) || !reader.complete)
        return std::nullopt;
    if (std::size_t(reader.dialogs.size()) > most)
        reader.dialogs.remove(0, reader.dialogs.size() - qsizetype(most));
    std::reverse(reader.dialogs.begin(), reader.dialogs.end());
    return OpenedDialogsAnswer { std::move(reader.dialogs), reader.listed };
}

} // namespace qv
