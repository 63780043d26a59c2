#pragma once

#include "models/json.h"

#include <QList>
#include <QString>

namespace qv {

/// An organisation a mini-CRM client belongs to.
class Organization
{
public:
    struct Fields
    {
        QString atType;
        qint64 projectId = 0;
        QString atId;
        qint64 id = 0;
        QString name;
        bool deleted = false;
        bool operator==(const Fields &) const = default;
    };

    Organization() = default;
    explicit Organization(Fields fields)
        : m(std::move(fields))
    { }

    /// Every key required; "externalId" and "origin" must be text or null.
    static Organization fromJson(const Json &json);
    Json toJson() const;

    const QString &atType() const { return m.atType; }
    const QString &atId() const { return m.atId; }
    qint64 id() const { return m.id; }
    qint64 projectId() const { return m.projectId; }
    const QString &name() const { return m.name; }
    bool deleted() const { return m.deleted; }

    bool operator==(const Organization &) const = default;

private:
    Fields m;
};

/// The organisations of a client.
class Organizations
{
public:
    Organizations() = default;
    explicit Organizations(QList<Organization> list)
        : m_list(std::move(list))
    { }

    static Organizations fromJson(const Json &list);
    Json toJson() const;

    const QList<Organization> &list() const { return m_list; }
    /// The names joined with ", " in list order; "" when there are none.
    QString getNames() const;

    bool operator==(const Organizations &) const = default;

private:
    QList<Organization> m_list;
};

} // namespace qv
