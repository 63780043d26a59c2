/*
 * Reads the response templates and their language versions from JSON and writes them back. The
 * response's fromJson hands each template to DialogTemplate::fromJson, which hands each text to
 * DialogTemplateText::fromJson; the toJson methods nest the same way. Each reader carries its
 * class name as its label.
 */
#include "models/messenger/dialog_template.h"

#include "models/json_reader_extension.h"

namespace qv {

DialogTemplateText DialogTemplateText::fromJson(const Json &json)
{
    const JsonReader r(json, QStringLiteral("DialogTemplateText"));
    return { r.requireString("language"), r.requireString("text"), r.requireBool("default") };
}

Json DialogTemplateText::toJson() const
{
    return Json { { "language", toStdString(m_language) }, { "text", toStdString(m_text) },
        { "default", m_isDefault } };
}

DialogTemplate DialogTemplate::fromJson(const Json &json)
{
    const JsonReader r(json, QStringLiteral("DialogTemplate"));
    QString id = r.requireString("id");
    std::optional<QString> name = r.optNullableString("name");
    return { std::move(id), std::move(name),
        readJsonList<DialogTemplateText>(r.requireArray("texts"), &DialogTemplateText::fromJson) };
}

Json DialogTemplate::toJson() const
{
    // Starts as an array so that a template without texts writes [] and not null.
    Json texts = Json::array();
    for (const auto &text : m_texts)
        texts.push_back(text.toJson());
    return Json {
        { "id", toStdString(m_id) },
        { "name", optionalText(m_name) },
        { "texts", std::move(texts) },
    };
}

DialogTemplateResponse DialogTemplateResponse::fromJson(const Json &json)
{
    const JsonReader r(json, QStringLiteral("DialogTemplateResponse"));
    // Must come before the required keys below, since an empty answer has no "templates" to read.
    if (json.empty())
        return empty();
    QList<DialogTemplate> templates
        = readJsonList<DialogTemplate>(r.requireArray("templates"), &DialogTemplate::fromJson);
    // Looping over an object visits its values, not its keys: {"0": "en", "1": "uk"} gives "en",
    // "uk", just as ["en", "uk"] does.
    const Json &languages = r.value("languagesList");
    if (!languages.is_array() && !languages.is_object())
        r.fail("languagesList", QStringLiteral("is neither a list nor an object"));
    QStringList languagesList;
    for (const Json &language : languages)
        languagesList.append(jsonTextForm(language));
    return { std::move(templates), std::move(languagesList) };
}

Json DialogTemplateResponse::toJson() const
{
    Json templates = Json::array();
    for (const auto &item : m_templates)
        templates.push_back(item.toJson());
    // Written as a list whichever form was read; an empty response becomes two empty lists, not an
    // empty object.
    Json languages = Json::array();
    for (const auto &language : m_languagesList)
        languages.push_back(toStdString(language));
    return Json { { "templates", std::move(templates) }, { "languagesList", std::move(languages) } };
}

} // namespace qv
