#pragma once

#include "models/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

/// A response template in one language.
class DialogTemplateText
{
public:
    DialogTemplateText() = default;
    DialogTemplateText(QString language, QString text, bool isDefault)
        : m_language(std::move(language))
        , m_text(std::move(text))
        , m_isDefault(isDefault)
    { }

    static DialogTemplateText fromJson(const Json &json);
    Json toJson() const;

    const QString &language() const { return m_language; }
    const QString &text() const { return m_text; }
    bool isDefault() const { return m_isDefault; }

    bool operator==(const DialogTemplateText &) const = default;

private:
    QString m_language;
    QString m_text;
    bool m_isDefault = false;
};

/// One response template of the project.
class DialogTemplate
{
public:
    DialogTemplate() = default;
    DialogTemplate(QString id, std::optional<QString> name, QList<DialogTemplateText> texts)
        : m_id(std::move(id))
        , m_name(std::move(name))
        , m_texts(std::move(texts))
    { }

    static DialogTemplate fromJson(const Json &json);
    Json toJson() const;

    const QString &id() const { return m_id; }
    const std::optional<QString> &name() const { return m_name; }
    const QList<DialogTemplateText> &texts() const { return m_texts; }

    bool operator==(const DialogTemplate &) const = default;

private:
    QString m_id;
    std::optional<QString> m_name;
    QList<DialogTemplateText> m_texts;
};

/// All templates of the project and the languages they exist in.
class DialogTemplateResponse
{
public:
    DialogTemplateResponse() = default;
    DialogTemplateResponse(QList<DialogTemplate> templates, QStringList languagesList)
        : m_templates(std::move(templates))
        , m_languagesList(std::move(languagesList))
    { }

    static DialogTemplateResponse empty() { return {}; }
    /// An empty object gives the empty response; "languagesList" may be a list or an
    /// object (its values, in order).
    static DialogTemplateResponse fromJson(const Json &json);
    Json toJson() const;

    const QList<DialogTemplate> &templates() const { return m_templates; }
    const QStringList &languagesList() const { return m_languagesList; }

    bool operator==(const DialogTemplateResponse &) const = default;

private:
    QList<DialogTemplate> m_templates;
    QStringList m_languagesList;
};

} // namespace qv
