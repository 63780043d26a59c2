#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace qv {

/**
 * @brief The emoji picker's grid: one category, the recent emojis, or the search hits
 * over every category, with the chosen skin tone applied.
 *
 * Emojis the installed fonts cannot draw as one picture are left out. Recent emojis are
 * kept, newest first and at most `maxRecent`, in the application's settings.
 */
class EmojiModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    /// -1: the recent emojis; 0..6: a category of EmojiCategory.
    Q_PROPERTY(int category READ category WRITE setCategory NOTIFY categoryChanged)
    /// Non-empty: the hits of every category whose name or keywords contain every word.
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    /// 0: none; 1..5: light to dark.
    Q_PROPERTY(int skinTone READ skinTone WRITE setSkinTone NOTIFY skinToneChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(QStringList recent READ recent NOTIFY recentChanged)

public:
    static constexpr int recentCategory = -1;
    static constexpr int maxRecent = 50;
    static constexpr int categoryCount = 7;

    enum Role { EmojiRole = Qt::UserRole + 1, NameRole, HasSkinToneRole };

    explicit EmojiModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int category() const { return m_category; }
    void setCategory(int category);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    int skinTone() const { return m_skinTone; }
    void setSkinTone(int tone);
    QStringList recent() const { return m_recent; }

    /// Puts `emoji` first among the recent ones (kept in the settings).
    Q_INVOKABLE void addRecent(const QString &emoji);
    /// The emoji with the skin tone applied when it has variants.
    Q_INVOKABLE QString withTone(int row) const;
    /// The plain emoji of a row and its five skin-tone variants; empty without tones.
    Q_INVOKABLE QStringList tonesOf(int row) const;

    /// Every table row the fonts can draw (worked out once per process).
    static const std::vector<int> &drawableRows();
    /// Whether the installed fonts draw `emoji` as a single picture.
    static bool canDraw(const QString &emoji);
    /// Index of every row of the table, drawable or not.
    static int tableSize();

Q_SIGNALS:
    void categoryChanged();
    void searchTextChanged();
    void skinToneChanged();
    void countChanged();
    void recentChanged();

private:
    void rebuild();
    /// The table rows the category or the search selects, in table order.
    std::vector<int> selectedRows() const;
    /// Turns the rows shown into `next` by removing and inserting runs of rows, so a grid
    /// keeps the cells of the emojis that stay; false when a reset is the cheaper way.
    bool applyRows(const std::vector<int> &next);
    bool showsRecent() const;

    int m_category = recentCategory;
    QString m_searchText;
    int m_skinTone = 0;
    QStringList m_recent;
    std::vector<int> m_rows; ///< table rows shown (not used for the recent tab)
    bool m_showingRecent = true; ///< what the rows of the last rebuild were
};

} // namespace qv
