/*
 * Builds the agent's presence statuses, derives their colour from their timer, and moves them to
 * and from JSON. Every status passes through one private constructor, which the four fixed
 * factories and customStatus call with a matching kind. The stored form holds id, name and timer
 * but neither kind nor colour, so fromJson works both out again from the id and the timer. Reading
 * a stored status falls back to online on failure, while reading an item of the service's list
 * throws.
 */
#include "models/app_status.h"

namespace qv {

std::optional<QDateTime> dndTimerUntil(DndTimerValue value, const QDateTime &now)
{
    switch (value) {
    case DndTimerValue::oneHour:
        // The end is counted in elapsed seconds: a start at 10:00 gives 11:00, and one day is
        // 86400 s, so the local hour can shift across a daylight-saving change.
        return now.addSecs(3600);
    case DndTimerValue::oneDay:
        return now.addSecs(86400);
    case DndTimerValue::unlimited:
        break;
    }
    return std::nullopt;
}

std::optional<ChangeStatusInitiator> changeStatusInitiatorFromText(const QString &text)
{
    return enumFromName<ChangeStatusInitiator>(text);
}

// Delegates to the copy constructor with the result of onlineStatus(), which uses the five-field
// constructor, so this does not call itself.
AppStatus::AppStatus()
    : AppStatus(onlineStatus())
{ }

AppStatus::AppStatus(Kind kind, qint64 id, QString name, std::optional<DndTimerValue> timer)
    : m_kind(kind)
    , m_id(id)
    , m_name(std::move(name))
    , m_color(colorForTimer(timer))
    , m_dndTimerValue(timer)
{
    // Online has no timer, and colorForTimer gives red for that, so green has to be set
    // afterwards.
    if (kind == Kind::online)
        m_color = greenColor;
}

AppStatus AppStatus::onlineStatus()
{
    return AppStatus(Kind::online, 0, QStringLiteral("Online"), std::nullopt);
}

AppStatus AppStatus::dnd1hStatus()
{
    return AppStatus(Kind::dnd1h, 1, QStringLiteral("Do not disturb (1h)"), DndTimerValue::oneHour);
}

AppStatus AppStatus::dnd1dStatus()
{
    return AppStatus(Kind::dnd1d, 2, QStringLiteral("Do not disturb (1d)"), DndTimerValue::oneDay);
}

AppStatus AppStatus::dndStatus()
{
    return AppStatus(Kind::dnd, 3, QStringLiteral("Do not disturb"), DndTimerValue::unlimited);
}

AppStatus AppStatus::customStatus(qint64 id, const QString &name, std::optional<DndTimerValue> dndTimerValue)
{
    return AppStatus(Kind::custom, id, name, dndTimerValue);
}

// These ids must match the ones the four factories assign, because fromJson recognises a fixed
// status by its id alone.
std::optional<AppStatus> AppStatus::fixedStatus(qint64 id)
{
    switch (id) {
    case 0:
        return onlineStatus();
    case 1:
        return dnd1hStatus();
    case 2:
        return dnd1dStatus();
    case 3:
        return dndStatus();
    default:
        return std::nullopt;
    }
}

quint32 AppStatus::colorForTimer(std::optional<DndTimerValue> value)
{
    // No timer and an unlimited one share red; only the two timed lengths have colours of their
    // own.
    if (!value)
        return redColor;
    switch (*value) {
    case DndTimerValue::oneHour:
        return orangeColor;
    case DndTimerValue::oneDay:
        return amberColor;
    case DndTimerValue::unlimited:
        break;
    }
    return redColor;
}

namespace {

// Null means no timer, but a value of another type or an unknown name is an error. That keeps a
// misspelt timer from passing as "no timer"; the callers decide whether the error is thrown on or
// replaced by a default.
std::optional<DndTimerValue> readTimer(const JsonReader &reader)
{
    const Json &value = reader.value("dndTimerValue");
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        reader.fail("dndTimerValue", QStringLiteral("is not a text"));
    auto timer = enumFromName<DndTimerValue>(value.get_ref<const std::string &>());
    if (!timer)
        reader.fail("dndTimerValue", QStringLiteral("names no DndTimerValue"));
    return timer;
}

} // namespace

AppStatus AppStatus::fromJson(const Json &json) noexcept
{
    // The function is noexcept, so an exception that got out would end the program; catching
    // everything here turns it into the online status. This covers the timer too: id 7 with an
    // unknown timer name gives online, not a custom status without a timer.
    try {
        JsonReader reader(json, QStringLiteral("AppStatus"));
        const qint64 id = reader.requireInt("id");
        const std::optional<QString> name = reader.optNullableString("name");
        const std::optional<DndTimerValue> timer = readTimer(reader);
        if (id < 0)
            return onlineStatus();
        // For ids 0 to 3 the stored name and timer are read but then dropped in favour of the
        // built-in ones: id 1 gives the one-hour status whatever name was stored. Other ids become
        // custom, named "Custom" when the name is null.
        if (auto fixed = fixedStatus(id))
            return *fixed;
        return customStatus(id, name.value_or(QStringLiteral("Custom")), timer);
    } catch (...) {
        return onlineStatus();
    }
}

AppStatus AppStatus::customFromJson(const Json &json)
{
    JsonReader reader(json, QStringLiteral("CustomStatus"));
    const qint64 id = reader.requireInt("id");
    const QString title = reader.requireString("title");
    return customStatus(id, title, readTimer(reader));
}

Json AppStatus::toJson() const
{
    Json json = Json::object();
    json["id"] = m_id;
    json["name"] = toStdString(m_name);
    // The enum value is the index into the names, so the enumerators and EnumNames must keep the
    // same order.
    json["dndTimerValue"]
        = m_dndTimerValue ? Json(EnumNames<DndTimerValue>::names[size_t(*m_dndTimerValue)]) : Json(nullptr);
    return json;
}

AppStatus AppStatus::copyWithCustom(
    const std::optional<QString> &name, const std::optional<DndTimerValue> &dndTimerValue) const
{
    if (m_kind != Kind::custom)
        return *this;
    // An absent timer means "keep", so this call can change a timer but not remove one. Going
    // through customStatus recomputes the colour: switching from oneDay to oneHour turns amber
    // into orange.
    return customStatus(m_id, name.value_or(m_name), dndTimerValue ? dndTimerValue : m_dndTimerValue);
}

AppStatus AppStatus::regularStatusEquivalent() const
{
    // The kind is not looked at, so every status without a timer, online included, maps to do not
    // disturb without limit.
    if (!m_dndTimerValue)
        return dndStatus();
    switch (*m_dndTimerValue) {
    case DndTimerValue::oneHour:
        return dnd1hStatus();
    case DndTimerValue::oneDay:
        return dnd1dStatus();
    case DndTimerValue::unlimited:
        break;
    }
    return dndStatus();
}

QString AppStatus::toString() const
{
    // The name is filled in last, so a "%1" inside it stays as text and is not taken for a
    // placeholder.
    return QStringLiteral("AppStatus(%1, %2)").arg(m_id).arg(m_name);
}

bool AppStatus::operator==(const AppStatus &other) const
{
    // The kind is left out of the comparison.
    return m_id == other.m_id && m_name == other.m_name && m_color == other.m_color
        && m_dndTimerValue == other.m_dndTimerValue;
}

} // namespace qv
