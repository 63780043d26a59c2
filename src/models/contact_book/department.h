/*
 * Holds one department as a value that is set at construction and then only read, compared or
 * written as JSON; to change a field, build a new object.
 */
#pragma once

#include "models/json.h"

#include <QString>

namespace qv {

/// A department of the project.
class Department
{
public:
    Department() = default;
    Department(QString id, QString name, QString projectId, QString extensionNumber)
        : m_id(std::move(id))
        , m_name(std::move(name))
        , m_projectId(std::move(projectId))
        , m_extensionNumber(std::move(extensionNumber))
    { }

    static Department fromJson(const Json &json);
    Json toJson() const;

    const QString &id() const { return m_id; }
    const QString &name() const { return m_name; }
    const QString &projectId() const { return m_projectId; }
    const QString &extensionNumber() const { return m_extensionNumber; }
    QString initials() const;

    // Compares all four fields, so two departments with the same id but different names are
    // unequal.
    bool operator==(const Department &) const = default;

private:
    QString m_id;
    QString m_name;
    QString m_projectId;
    QString m_extensionNumber;
};

} // namespace qv
