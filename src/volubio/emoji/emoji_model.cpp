/*
 * Feeds an emoji grid from a fixed table and a saved list of recent emojis. The table rows that
 * can be drawn are found once; a category or a search then picks a subset of them, kept in m_rows
 * as indexes into the table. A change of category or search text goes through its setter to
 * rebuild(), which either patches the rows in place or resets the model. The recent tab bypasses
 * m_rows and reads m_recent, a list of ready strings, so code that turns a row into a table entry
 * must rule that tab out first.
 */
#include "volubio/emoji/emoji_model.h"

#include "volubio/emoji/emoji_table.h"

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QSettings>
#include <QTextLayout>

namespace qv {
namespace {

const QString recentKey = QStringLiteral("emoji/recent");
const QString emojiFamily = QStringLiteral("Noto Color Emoji");

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

EmojiModel::EmojiModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // The cap applies on loading too, so a longer saved list is cut to its first 50 entries.
    m_recent = QSettings().value(recentKey).toStringList().mid(0, maxRecent);
    rebuild();
}

int EmojiModel::tableSize()
{
    return emoji_data::rowCount;
}

bool EmojiModel::canDraw(const QString &emoji)
{
    QFont font(emojiFamily);
    // The variation selector only asks for the colour form, which this font always draws;
    // shaped on its own it would count as a second, empty glyph.
    QString shaped = emoji;
    shaped.remove(QChar(0xFE0F));
    QTextLayout layout(shaped, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int glyphs = 0;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        for (quint32 index : run.glyphIndexes()) {
            // Glyph index 0 is the font's mark for a missing character, so one such glyph rules
            // the emoji out.
            if (index == 0)
                return false;
            ++glyphs;
        }
    }
    // A sequence the font does not join comes out as several pictures side by side.
    return glyphs == 1;
}

const std::vector<int> &EmojiModel::drawableRows()
{
    // A local static is initialised once, and other threads that arrive meanwhile wait for it, so
    // the slow shaping is neither repeated nor raced.
    static const std::vector<int> rows = [] {
        std::vector<int> result;
        result.reserve(size_t(emoji_data::rowCount));
        for (int i = 0; i < emoji_data::rowCount; ++i) {
            if (canDraw(text(emoji_data::rows[i].emoji)))
                result.push_back(i);
        }
        return result;
    }();
    return rows;
}

// Blank text such as two spaces counts as no search. rowCount(), withTone(), tonesOf() and data()
// spell out the same condition, so a change here has to be made there too.
bool EmojiModel::showsRecent() const
{
    return m_searchText.trimmed().isEmpty() && m_category == recentCategory;
}

std::vector<int> EmojiModel::selectedRows() const
{
    std::vector<int> rows;
    // " Red  HEART " becomes "red" and "heart"; both must occur, in either order, and a match
    // inside a longer word is enough. With words present the category is ignored.
    const QStringList words = m_searchText.simplified().toLower().split(u' ', Qt::SkipEmptyParts);
    for (int row : drawableRows()) {
        const auto &entry = emoji_data::rows[row];
        if (!words.isEmpty()) {
            const QString haystack = text(entry.name).toLower() + u' ' + text(entry.keywords).toLower();
            if (std::all_of(
                    words.begin(), words.end(), [&](const QString &w) { return haystack.contains(w); }))
                rows.push_back(row);
        } else if (entry.category == m_category) {
            rows.push_back(row);
        }
    }
    return rows;
}

// Plans all runs before touching m_rows, so a false return leaves the rows as they were for the
// caller's reset. Shown rows {2, 5, 9} and next {2, 7, 9} give two runs: remove one row at 1, then
// insert one at 1 from next[1].
bool EmojiModel::applyRows(const std::vector<int> &next)
{
    // Both lists follow the table's order, so one merge finds the runs that go and come.
    struct Run
    {
        bool insert;
        size_t at; ///< position in the rows as they stand when the run is applied
        size_t from; ///< first of the run in `next` (inserts)
        size_t count;
    };
    std::vector<Run> runs;
    size_t i = 0; // in the current rows, as changed by the runs so far
    size_t j = 0; // in `next`
    size_t k = 0; // in the current rows, untouched
    while (k < m_rows.size() || j < next.size()) {
        if (k < m_rows.size() && j < next.size() && m_rows[k] == next[j]) {
            ++i, ++j, ++k;
            continue;
        }
        // A shown row smaller than the next wanted one cannot turn up later in `next`, because
        // both lists ascend, so it goes.
        if (j == next.size() || (k < m_rows.size() && m_rows[k] < next[j])) {
            const size_t first = k;
            while (k < m_rows.size() && (j == next.size() || m_rows[k] < next[j]))
                ++k;
            runs.push_back({ false, i, 0, k - first });
        } else {
            const size_t first = j;
            while (j < next.size() && (k == m_rows.size() || next[j] < m_rows[k]))
                ++j;
            runs.push_back({ true, i, first, j - first });
            // Inserted rows push the rest down, so later runs start that much further on; a
            // removal leaves i alone, as the rows behind it move up.
            i += j - first;
        }
    }
    // Many scattered runs cost the view more than making the few cells of a short list anew.
    constexpr size_t maxRuns = 48;
    if (runs.size() > maxRuns)
        return false;
    for (const Run &run : runs) {
        const auto at = m_rows.begin() + qsizetype(run.at);
        if (run.insert) {
            // Qt takes the last row inclusively, and m_rows may change only between the begin and
            // end calls, since views rely on the pair for their own bookkeeping.
            beginInsertRows({}, int(run.at), int(run.at + run.count) - 1);
            m_rows.insert(
                at, next.begin() + qsizetype(run.from), next.begin() + qsizetype(run.from + run.count));
            endInsertRows();
        } else {
            beginRemoveRows({}, int(run.at), int(run.at + run.count) - 1);
            m_rows.erase(at, at + qsizetype(run.count));
            endRemoveRows();
        }
    }
    return true;
}

void EmojiModel::rebuild()
{
    const bool recentBefore = m_showingRecent;
    m_showingRecent = showsRecent();
    std::vector<int> next = selectedRows();
    const int before = rowCount();
    // A search typed on narrows or widens the rows shown: only the rows that change move.
    if (!recentBefore && !m_showingRecent && applyRows(next)) {
        if (rowCount() != before)
            Q_EMIT countChanged();
        return;
    }
    beginResetModel();
    m_rows = std::move(next);
    endResetModel();
    Q_EMIT countChanged();
}

int EmojiModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    if (m_searchText.trimmed().isEmpty() && m_category == recentCategory)
        return int(m_recent.size());
    return int(m_rows.size());
}

QString EmojiModel::withTone(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    if (m_searchText.trimmed().isEmpty() && m_category == recentCategory)
        return m_recent.at(row);
    const auto &entry = emoji_data::rows[m_rows[size_t(row)]];
    // A null tones[0] means there are no variants. Tone 3 picks tones[2], and tone 0 falls through
    // to the plain emoji.
    if (m_skinTone >= 1 && m_skinTone <= 5 && entry.tones[0])
        return text(entry.tones[m_skinTone - 1]);
    return text(entry.emoji);
}

QStringList EmojiModel::tonesOf(int row) const
{
    const bool recentTab = m_searchText.trimmed().isEmpty() && m_category == recentCategory;
    if (recentTab || row < 0 || row >= rowCount())
        return {};
    const auto &entry = emoji_data::rows[m_rows[size_t(row)]];
    if (!entry.tones[0])
        return {};
    QStringList result { text(entry.emoji) };
    for (const char *tone : entry.tones)
        result.append(text(tone));
    return result;
}

QVariant EmojiModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const bool recentTab = m_searchText.trimmed().isEmpty() && m_category == recentCategory;
    switch (role) {
    case EmojiRole:
        return withTone(index.row());
    case NameRole:
        return recentTab ? QString() : text(emoji_data::rows[m_rows[size_t(index.row())]].name);
    case HasSkinToneRole:
        return !recentTab && emoji_data::rows[m_rows[size_t(index.row())]].tones[0] != nullptr;
    default:
        return {};
    }
}

QHash<int, QByteArray> EmojiModel::roleNames() const
{
    return { { EmojiRole, "emoji" }, { NameRole, "name" }, { HasSkinToneRole, "hasSkinTone" } };
}

void EmojiModel::setCategory(int category)
{
    category = std::clamp(category, int(recentCategory), categoryCount - 1);
    if (category == m_category)
        return;
    m_category = category;
    Q_EMIT categoryChanged();
    rebuild();
}

void EmojiModel::setSearchText(const QString &searchText)
{
    if (searchText == m_searchText)
        return;
    m_searchText = searchText;
    Q_EMIT searchTextChanged();
    rebuild();
}

void EmojiModel::setSkinTone(int tone)
{
    tone = std::clamp(tone, 0, 5);
    if (tone == m_skinTone)
        return;
    m_skinTone = tone;
    Q_EMIT skinToneChanged();
    // The tone changes how rows look, not which rows there are, so announcing the emoji role is
    // enough and rebuild() is not needed.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), { EmojiRole });
}

void EmojiModel::addRecent(const QString &emoji)
{
    if (emoji.isEmpty())
        return;
    const bool recentTab = showsRecent();
    // rowCount() reads m_recent directly on this tab, so the reset has to open before the list
    // changes.
    if (recentTab)
        beginResetModel();
    // Removing before prepending keeps the emoji from appearing twice: adding c to {a, b, c} gives
    // {c, a, b}.
    m_recent.removeAll(emoji);
    m_recent.prepend(emoji);
    while (m_recent.size() > maxRecent)
        m_recent.removeLast();
    QSettings().setValue(recentKey, m_recent);
    if (recentTab) {
        endResetModel();
        Q_EMIT countChanged();
    }
    Q_EMIT recentChanged();
}

} // namespace qv
