#pragma once

#include "models/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace qv {

/// One visitor on the customer's web site right now.
class ClientOnSite
{
public:
    static constexpr auto defaultAvatar = "assets/images/user/user_3.svg";

    struct Fields
    {
        QString name;
        QString userfield; ///< the visitor's phone number
        QString pages;
        QString avatar = QString::fromLatin1(defaultAvatar);
        QString currentPage;
        QDateTime calldate; ///< local time
        QString clientId;
        qint64 sessionDuration = 0; ///< seconds
        std::optional<qint64> qvrtaContactId;
    };

    ClientOnSite() = default;
    explicit ClientOnSite(Fields fields)
        : m(std::move(fields))
    { }

    /// "calldate" is a text of whole Unix seconds.
    static ClientOnSite fromJson(const Json &json);
    Json toJson() const;

    const QString &name() const { return m.name; }
    const QString &userfield() const { return m.userfield; }
    const QString &pages() const { return m.pages; }
    const QString &avatar() const { return m.avatar; }
    const QString &currentPage() const { return m.currentPage; }
    const QDateTime &calldate() const { return m.calldate; }
    const QString &clientId() const { return m.clientId; }
    qint64 sessionDuration() const { return m.sessionDuration; }
    const std::optional<qint64> &qvrtaContactId() const { return m.qvrtaContactId; }

    /// The name, or the formatted number when there is none.
    QString getClientTitle() const;
    QString getClearedPhoneNumber() const;
    QString getDuration() const;

    /// Compares every field but the contact id.
    bool operator==(const ClientOnSite &other) const;

private:
    Fields m;
};

} // namespace qv
