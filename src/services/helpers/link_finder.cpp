#include "services/helpers/link_finder.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qv {

namespace {

// The endings a web address may have, as the chat's pattern lists them.
constexpr std::array<const char *, 44> kWords { "com", "net", "org", "edu", "gov", "mil", "aero", "asia",
    "biz", "cat", "coop", "info", "int", "jobs", "xyz", "online", "site", "tech", "store", "mobi", "museum",
    "name", "post", "pro", "tel", "travel", "dev", "app", "blog", "design", "digital", "cloud", "media",
    "chat", "finance", "world", "group", "today", "news", "team", "center", "zone", "company", "xxx" };
constexpr const char *kCountryCodes
    = "ac ad ae af ag ai al am an ao aq ar as at au aw ax az ba bb bd be bf bg bh bi bj bm bn bo br bs bt bv "
      "bw by bz ca cc cd cf cg ch ci ck cl cm cn co cr cs cu cv cx cy cz dd de dj dk dm do dz ec ee eg eh er "
      "es et eu fi fj fk fm fo fr ga gb gd ge gf gg gh gi gl gm gn gp gq gr gs gt gu gw gy hk hm hn hr ht hu "
      "id ie il im in io iq ir is it je jm jo jp ke kg kh ki km kn kp kr kw ky kz la lb lc li lk lr ls lt lu "
      "lv ly ma mc md me mg mh mk ml mm mn mo mp mq mr ms mt mu mv mw mx my mz na nc ne nf ng ni nl no np nr "
      "nu nz om pa pe pf pg ph pk pl pm pn pr ps pt pw py qa re ro rs ru rw sa sb sc sd se sg sh si sj ja sk "
      "sl sm sn so sr ss st su sv sx sy sz tc td tf tg th tj tk tl tm tn to tp tr tt tv tw tz ua ug uk us uy "
      "uz va vc ve vg vi vn vu wf ws ye yt yu za zm zw";
constexpr int kLongestEnding = 7;
constexpr qsizetype kLargestText = qsizetype(1) << 28;
// A scanner keeps its buffers for the next text up to this many characters.
constexpr std::size_t kKeptCapacity = std::size_t(1) << 20;

/// An ending of up to 7 lower-case ASCII letters packed into one number.
std::uint64_t packed(const char *text)
{
    std::uint64_t key = 0;
    for (; *text; ++text)
        key = (key << 8) | std::uint8_t(*text);
    return key;
}

const std::vector<std::uint64_t> &endings()
{
    static const std::vector<std::uint64_t> sorted = [] {
        std::vector<std::uint64_t> keys;
        keys.reserve(std::size(kWords) + std::strlen(kCountryCodes) / 2);
        for (const char *word : kWords)
            keys.push_back(packed(word));
        for (const char *code = kCountryCodes; *code; code += code[2] ? 3 : 2) {
            const char pair[3] = { code[0], code[1], 0 };
            keys.push_back(packed(pair));
        }
        std::sort(keys.begin(), keys.end());
        return keys;
    }();
    return sorted;
}

/// The lower-case ASCII letter a character matches without regard to case, or 0: besides
/// the ASCII letters, the Kelvin sign matches "k" and the long s matches "s".
char foldedLetter(char32_t c)
{
    if (c >= 'a' && c <= 'z')
        return char(c);
    if (c >= 'A' && c <= 'Z')
        return char(c - 'A' + 'a');
    if (c == 0x212A)
        return 'k';
    if (c == 0x17F)
        return 's';
    return 0;
}

bool isWordChar(char32_t c)
{
    if (c == '_')
        return true;
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

bool isSpaceChar(char32_t c)
{
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x180E)
        return true;
    const QChar::Category category = QChar::category(c);
    return category == QChar::Separator_Space || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

bool isSeparator(char32_t c)
{
    return c == ' ' || c == '-' || c == '.';
}

enum Flag : std::uint8_t { word = 1, digit = 2, pathStop = 4 };

/**
 * One text read into code points with, for every position, where its run of word
 * characters, of label characters ([\w-]), of address characters ([\w.-]) and of path
 * characters ends; where the e-mail address whose "@" stands there ends; and which is the
 * last possible web-address ending of the chain of labels that starts there.
 */
class Scanner
{
public:
    void load(QStringView text)
    {
        m_text = text;
        m_wide = false;
        for (const QChar unit : text) {
            if (unit.isSurrogate()) {
                m_wide = true;
                break;
            }
        }
        if (m_wide) {
            // Code points, and where each starts in the text.
            m_points.clear();
            m_offsets.clear();
            for (qsizetype i = 0; i < text.size(); ++i) {
                m_offsets.push_back(int(i));
                const QChar unit = text[i];
                if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                    m_points.push_back(QChar::surrogateToUcs4(unit, text[i + 1]));
                    ++i;
                } else {
                    m_points.push_back(unit.unicode());
                }
            }
            m_offsets.push_back(int(text.size()));
            m_size = int(m_points.size());
        } else {
            m_size = int(text.size());
        }
        m_fourFrom = -1;
        m_fourStart = -1;
        m_flags.resize(std::size_t(m_size) + 1);
        for (int i = 0; i < m_size; ++i)
            m_flags[std::size_t(i)] = flagsOf(point(i));
        m_flags[std::size_t(m_size)] = 0;
        fillRuns();
        fillEmails();
        fillChains();
    }

    /// Gives back the memory of a large text.
    void release()
    {
        if (m_flags.capacity() <= kKeptCapacity)
            return;
        for (auto *runs : { &m_wordEnd, &m_labelEnd, &m_addressEnd, &m_lastEnding, &m_offsets })
            std::vector<int>().swap(*runs);
        std::vector<char32_t>().swap(m_points);
        std::vector<std::uint8_t>().swap(m_flags);
    }

    int size() const { return m_size; }
    qsizetype offset(int position) const { return m_wide ? m_offsets[std::size_t(position)] : position; }

    /// Where the e-mail pattern's match starting at `s` ends, or -1.
    int emailAt(int s) const
    {
        if (!isAddress(s) || !boundary(s))
            return -1;
        const int at = m_addressEnd[std::size_t(s)];
        if (at >= m_size || point(at) != '@')
            return -1;
        const auto found = std::lower_bound(m_emailEnds.begin(), m_emailEnds.end(), std::pair(at, -1));
        return found != m_emailEnds.end() && found->first == at ? found->second : -1;
    }

    /// Where the web pattern's match starting at `s` ends, or -1.
    int urlAt(int s) const
    {
        if (!boundary(s))
            return -1;
        // Once "http://" has been read the labels start after it: without it they would
        // start with "http" followed by ":", which is no label.
        const int labels = s + schemeLength(s);
        const int ending = m_lastEnding[std::size_t(labels)];
        if (ending < 0)
            return -1;
        int end = m_wordEnd[std::size_t(ending)];
        if (end < m_size && (point(end) == '/' || point(end) == '?')) {
            // Read once per find: a find is never read again.
            for (++end; end < m_size && !has(end, pathStop);)
                ++end;
        }
        return end;
    }

    /// Where the phone pattern's match starting at `s` ends, or -1 (the alternatives tried
    /// in the pattern's order, each optional part taken before it is left out).
    int phoneAt(int s) const
    {
        if (s >= m_size)
            return -1;
        const char32_t first = point(s);
        if (first != '+' && first != '(' && !isSeparator(first) && !isDigit(s))
            return -1;
        if (!lastDigitsWithinReach(s))
            return -1;
        for (int plus : optional(s, first == '+')) {
            const int afterPlus = s + plus;
            for (int sep : separator(afterPlus)) {
                const int digits = afterPlus + sep;
                for (int count = 2; count >= 1; --count) {
                    if (!digitsAt(digits, count))
                        continue;
                    for (int sep2 : separator(digits + count)) {
                        const int end = phoneNumber(digits + count + sep2);
                        if (end >= 0)
                            return end;
                    }
                }
            }
        }
        return phoneNumber(s);
    }

    bool hasEmail() const { return hasMatch(&Scanner::emailAt); }
    bool hasUrl() const { return hasMatch(&Scanner::urlAt); }
    bool hasPhone() const { return hasMatch(&Scanner::phoneAt); }

private:
    /// The ways an optional part can be read at a position: taken (when it is there), then
    /// left out.
    struct Choices
    {
        std::array<int, 2> values;
        int count;
        const int *begin() const { return values.data(); }
        const int *end() const { return values.data() + count; }
    };
    static Choices optional(int, bool present)
    {
        return present ? Choices { { 1, 0 }, 2 } : Choices { { 0 }, 1 };
    }
    Choices separator(int p) const { return optional(p, p < m_size && isSeparator(point(p))); }

    char32_t point(int i) const { return m_wide ? m_points[std::size_t(i)] : m_text[i].unicode(); }

    static std::uint8_t flagsOf(char32_t c)
    {
        if (c < 0x80) {
            if (c >= '0' && c <= '9')
                return word | digit;
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')
                return word;
            if (c == '<' || c == '>' || c == '"' || c == '\'' || c == ' ' || (c >= 0x09 && c <= 0x0D))
                return pathStop;
            return 0;
        }
        std::uint8_t flags = isWordChar(c) ? word : 0;
        if (QChar::category(c) == QChar::Number_DecimalDigit)
            flags |= digit;
        if (isSpaceChar(c))
            flags |= pathStop;
        return flags;
    }
    bool has(int i, std::uint8_t flag) const { return i < m_size && (m_flags[std::size_t(i)] & flag); }
    bool isWord(int i) const { return i >= 0 && has(i, word); }
    bool isDigit(int i) const { return has(i, digit); }
    bool isLabel(int i) const { return i < m_size && (has(i, word) || point(i) == '-'); }
    bool isAddress(int i) const { return isLabel(i) || (i < m_size && point(i) == '.'); }
    bool boundary(int i) const { return isWord(i - 1) != isWord(i); }

    /// Whether four digits in a row start at most 15 places after `s`, as the last four of a
    /// number starting at `s` would. Asked for rising positions, it reads the text once.
    bool lastDigitsWithinReach(int s) const
    {
        if (m_fourFrom < 0 || m_fourFrom > s || (m_fourStart >= 0 && m_fourStart < s)) {
            m_fourFrom = s;
            m_fourStart = -1;
            int run = 0;
            for (int j = s; j < m_size; ++j) {
                run = isDigit(j) ? run + 1 : 0;
                if (run == 4) {
                    m_fourStart = j - 3;
                    break;
                }
            }
        }
        return m_fourStart >= 0 && m_fourStart <= s + 15;
    }

    bool digitsAt(int p, int count) const
    {
        for (int i = 0; i < count; ++i) {
            if (!isDigit(p + i))
                return false;
        }
        return true;
    }

    /// `(\(?\d{3}\)?|\d{3})( |-|\.)?(\d{3}( |-|\.)?\d{4})` from `p`; the second alternative
    /// reads what the first does without parentheses, so it is not tried again.
    int phoneNumber(int p) const
    {
        for (int open : optional(p, p < m_size && point(p) == '(')) {
            const int area = p + open;
            if (!digitsAt(area, 3))
                continue;
            const int afterArea = area + 3;
            for (int close : optional(afterArea, afterArea < m_size && point(afterArea) == ')')) {
                for (int sep : separator(afterArea + close)) {
                    const int exchange = afterArea + close + sep;
                    if (!digitsAt(exchange, 3))
                        continue;
                    for (int sep2 : separator(exchange + 3)) {
                        if (digitsAt(exchange + 3 + sep2, 4))
                            return exchange + 3 + sep2 + 4;
                    }
                }
            }
        }
        return -1;
    }

    int schemeLength(int s) const
    {
        static constexpr char32_t http[] = { 'h', 't', 't', 'p' };
        for (int i = 0; i < 4; ++i) {
            if (s + i >= m_size || foldedLetter(point(s + i)) != char(http[i]))
                return 0;
        }
        const auto slashes = [this](int p) {
            return p + 2 < m_size && point(p) == ':' && point(p + 1) == '/' && point(p + 2) == '/';
        };
        if (s + 4 < m_size && foldedLetter(point(s + 4)) == 's' && slashes(s + 5))
            return 8;
        return slashes(s + 4) ? 7 : 0;
    }

    /// Whether the word at `d` is one of the endings, as a whole word.
    bool isEnding(int d) const
    {
        if (!isWord(d))
            return false;
        const int length = m_wordEnd[std::size_t(d)] - d;
        if (length < 2 || length > kLongestEnding)
            return false;
        std::uint64_t key = 0;
        for (int i = d; i < d + length; ++i) {
            const char letter = foldedLetter(point(i));
            if (!letter)
                return false;
            key = (key << 8) | std::uint8_t(letter);
        }
        return std::binary_search(endings().begin(), endings().end(), key);
    }

    void fillRuns()
    {
        const auto size = std::size_t(m_size) + 1;
        m_wordEnd.resize(size);
        m_labelEnd.resize(size);
        m_addressEnd.resize(size);
        m_wordEnd[size - 1] = m_labelEnd[size - 1] = m_addressEnd[size - 1] = m_size;
        for (int i = m_size - 1; i >= 0; --i) {
            const auto at = std::size_t(i);
            m_wordEnd[at] = isWord(i) ? m_wordEnd[at + 1] : i;
            m_labelEnd[at] = isLabel(i) ? m_labelEnd[at + 1] : i;
            m_addressEnd[at] = isAddress(i) ? m_addressEnd[at + 1] : i;
        }
    }

    // After "@": the longest run of address characters, given back from its end until a dot
    // is followed by a word of 2 to 4 characters. Runs after two "@" never overlap.
    void fillEmails()
    {
        m_emailEnds.clear();
        for (int at = 0; at < m_size; ++at) {
            if (point(at) != '@' || !isAddress(at + 1))
                continue;
            const int runEnd = m_addressEnd[std::size_t(at) + 1];
            for (int dot = runEnd - 1; dot >= at + 2; --dot) {
                if (point(dot) != '.' || !isWord(dot + 1))
                    continue;
                const int length = m_wordEnd[std::size_t(dot) + 1] - (dot + 1);
                if (length >= 2 && length <= 4) {
                    m_emailEnds.emplace_back(at, dot + 1 + length);
                    break;
                }
            }
        }
    }

    // A chain of labels "x." from a position: the pattern takes as many as there are and gives
    // them back one by one until an ending follows, so the answer is the last position after a
    // dot of the chain that starts an ending (www. among the labels changes nothing).
    void fillChains()
    {
        m_lastEnding.resize(std::size_t(m_size) + 1);
        m_lastEnding[std::size_t(m_size)] = -1;
        for (int q = m_size - 1; q >= 0; --q) {
            m_lastEnding[std::size_t(q)] = -1;
            if (!isLabel(q))
                continue;
            const int dot = m_labelEnd[std::size_t(q)];
            if (dot >= m_size || point(dot) != '.')
                continue;
            const int next = dot + 1;
            const int later = m_lastEnding[std::size_t(next)];
            m_lastEnding[std::size_t(q)] = later >= 0 ? later : (isEnding(next) ? next : -1);
        }
    }

    bool hasMatch(int (Scanner::*at)(int) const) const
    {
        for (int s = 0; s < m_size; ++s) {
            if ((this->*at)(s) >= 0)
                return true;
        }
        return false;
    }

    // Code points and their offsets only for a text with surrogates; otherwise the text's own
    // units are read.
    QStringView m_text;
    bool m_wide = false;
    std::vector<char32_t> m_points;
    std::vector<int> m_offsets;
    std::vector<std::uint8_t> m_flags;
    std::vector<int> m_wordEnd;
    std::vector<int> m_labelEnd;
    std::vector<int> m_addressEnd;
    std::vector<int> m_lastEnding;
    /// "@" position -> end of the e-mail address, in order.
    std::vector<std::pair<int, int>> m_emailEnds;
    int m_size = 0;
    /// The first run of four digits at or after m_fourFrom starts at m_fourStart (-1: none).
    mutable int m_fourFrom = -1;
    mutable int m_fourStart = -1;
};

} // namespace

QList<LinkFinder::Link> LinkFinder::find(QStringView text)
{
    QList<Link> links;
    if (text.isEmpty() || text.size() > kLargestText)
        return links;
    // Kept per thread: the buffers of the last text serve the next one.
    thread_local Scanner scanner;
    thread_local Scanner inside;
    scanner.load(text);
    for (int s = 0; s < scanner.size(); ++s) {
        int end = scanner.emailAt(s);
        if (end < 0)
            end = scanner.urlAt(s);
        if (end < 0)
            end = scanner.phoneAt(s);
        if (end <= s)
            continue;
        Link link;
        link.start = scanner.offset(s);
        link.length = scanner.offset(end) - link.start;
        // The find read alone, as each pattern would read it.
        inside.load(text.mid(link.start, link.length));
        if (inside.hasEmail())
            link.kind = Kind::email;
        else if (inside.hasUrl())
            link.kind = Kind::url;
        else if (inside.hasPhone())
            link.kind = Kind::phone;
        links.append(link);
        s = end - 1;
    }
    scanner.release();
    inside.release();
    return links;
}

QString LinkFinder::targetOf(Kind kind, QStringView text)
{
    switch (kind) {
    case Kind::email:
        return QStringLiteral("mailto:") + text.toString();
    case Kind::url:
        return text.startsWith(u"http://", Qt::CaseInsensitive)
                || text.startsWith(u"https://", Qt::CaseInsensitive)
            ? text.toString()
            : QStringLiteral("http://") + text.toString();
    case Kind::phone:
        return QStringLiteral("tel:") + text.toString();
    }
    return {};
}

} // namespace qv
