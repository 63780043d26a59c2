/*
 * Carries the client's identifiers to the caller information page as a value that QML can read but
 * not change. The number and the CRM ids are optional: C++ callers can tell an absent one from an
 * empty one, while the QML properties turn absence into an empty string. For the number, hasNumber
 * keeps that difference visible to QML.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQmlIntegration>

#include <optional>

namespace qv {

/// What the caller information page shows: the client's visitor id, number and CRM ids.
class InsideInfoArgs
{
    Q_GADGET
    QML_VALUE_TYPE(insideInfoArgs)
    Q_PROPERTY(QString clientId READ clientId CONSTANT)
    /// Without a number the page has no CRM panel.
    Q_PROPERTY(bool hasNumber READ hasNumber CONSTANT)
    Q_PROPERTY(QString number READ numberText CONSTANT)
    Q_PROPERTY(QString id READ idText CONSTANT)
    Q_PROPERTY(QString leadId READ leadIdText CONSTANT)
    Q_PROPERTY(QString externalId READ externalIdText CONSTANT)

public:
    InsideInfoArgs() = default;
    // The number has no default, so a caller must pass std::nullopt to say there is none; the
    // three CRM ids may be left out.
    InsideInfoArgs(QString clientId, std::optional<QString> number, std::optional<QString> id = {},
        std::optional<QString> leadId = {}, std::optional<QString> externalId = {})
        : m_clientId(std::move(clientId))
        , m_number(std::move(number))
        , m_id(std::move(id))
        , m_leadId(std::move(leadId))
        , m_externalId(std::move(externalId))
    { }

    const QString &clientId() const { return m_clientId; }
    const std::optional<QString> &number() const { return m_number; }
    const std::optional<QString> &id() const { return m_id; }
    const std::optional<QString> &leadId() const { return m_leadId; }
    const std::optional<QString> &externalId() const { return m_externalId; }

    // A number that is present but empty still counts as a number here.
    bool hasNumber() const { return m_number.has_value(); }
    QString numberText() const { return m_number.value_or(QString()); }
    QString idText() const { return m_id.value_or(QString()); }
    QString leadIdText() const { return m_leadId.value_or(QString()); }
    QString externalIdText() const { return m_externalId.value_or(QString()); }

    // Compares the optionals themselves, so an absent id and an empty one differ although idText()
    // is "" for both.
    bool operator==(const InsideInfoArgs &) const = default;

private:
    QString m_clientId;
    std::optional<QString> m_number;
    std::optional<QString> m_id;
    std::optional<QString> m_leadId;
    std::optional<QString> m_externalId;
};

} // namespace qv
