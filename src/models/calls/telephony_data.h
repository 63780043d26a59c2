#pragma once

#include <QString>

#include <optional>

namespace qv {

/**
 * @brief What is known about one remote number during calls: visitor client id, the calling
 * and called numbers, display name, organisations and contact id. Kept in memory only.
 */
class TelephonyData
{
public:
    struct Fields
    {
        QString clientId; ///< "" when none is known
        QString from;
        QString to;
        QString name; ///< the number itself when nothing better is known
        std::optional<QString> organizations;
        std::optional<qint64> contactId;
    };

    /// Named inputs of copyWith: a given value replaces its field, none keeps it.
    struct Changes
    {
        std::optional<QString> clientId {};
        std::optional<qint64> contactId {};
        std::optional<QString> from {};
        std::optional<QString> organizations {};
        std::optional<QString> to {};
    };

    TelephonyData() = default;
    explicit TelephonyData(Fields fields)
        : m_f(std::move(fields))
    { }

    /// A placeholder: empty client id and numbers, the given name, no organisations or contact.
    static TelephonyData dummy(const QString &name = QString());

    /// A copy with `name` always replaced and the given named values replacing their fields.
    TelephonyData copyWith(const QString &name, const Changes &changes) const;
    TelephonyData copyWith(const QString &name) const { return copyWith(name, Changes {}); }

    const QString &clientId() const { return m_f.clientId; }
    const QString &from() const { return m_f.from; }
    const QString &to() const { return m_f.to; }
    const QString &name() const { return m_f.name; }
    const std::optional<QString> &organizations() const { return m_f.organizations; }
    const std::optional<qint64> &contactId() const { return m_f.contactId; }

    bool operator==(const TelephonyData &other) const;

private:
    Fields m_f;
};

} // namespace qv
