/*
 * Filters a response's templates by language and offers the remaining ones as list rows. m_rows
 * holds indexes into the response's template list, not copies, so it has to be rebuilt whenever
 * the response or the language changes; both setters end in rebuild() for that reason. data()
 * follows a row through m_rows to its template and picks the texts again with textsFor().
 */
#include "volubio/templates/templates_model.h"

namespace qv {

TemplatesModel::TemplatesModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

QStringList TemplatesModel::textsFor(const DialogTemplate &item, const QString &language)
{
    QStringList texts;
    for (const DialogTemplateText &text : item.texts()) {
        if (language == u"all" || text.language() == language)
            texts.append(text.text());
    }
    return texts;
}

QString TemplatesModel::appendTemplate(const QString &current, const QString &templateText)
{
    return current.isEmpty() ? templateText : current + u' ' + templateText;
}

void TemplatesModel::rebuild()
{
    beginResetModel();
    m_rows.clear();
    const auto &templates = m_response.response().templates();
    for (int i = 0; i < templates.size(); ++i) {
        // A template with no text in the language gets no row: if only templates 0 and 2 match,
        // m_rows is {0, 2} and row 1 shows template 2.
        if (!textsFor(templates[i], m_language).isEmpty())
            m_rows.append(i);
    }
    endResetModel();
    Q_EMIT countChanged();
}

int TemplatesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TemplatesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const DialogTemplate &item = m_response.response().templates().at(m_rows[index.row()]);
    switch (role) {
    case NameRole:
        return item.name().value_or(QString());
    case TextsRole:
        return textsFor(item, m_language);
    default:
        return {};
    }
}

QHash<int, QByteArray> TemplatesModel::roleNames() const
{
    return { { NameRole, "name" }, { TextsRole, "texts" } };
}

void TemplatesModel::setResponse(const TemplateResponseValue &response)
{
    if (response == m_response)
        return;
    m_response = response;
    Q_EMIT responseChanged();
    rebuild();
}

void TemplatesModel::setLanguage(const QString &language)
{
    // Empty is turned into "all" before the comparison, so setting "" while "all" is in force
    // signals nothing.
    const QString value = language.isEmpty() ? QStringLiteral("all") : language;
    if (value == m_language)
        return;
    m_language = value;
    Q_EMIT languageChanged();
    rebuild();
}

} // namespace qv
