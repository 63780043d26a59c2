#pragma once

#include "models/crm/crm_entity.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace qv {

/// A CRM record the header offers to open.
class CrmEntityItem
{
    Q_GADGET
    QML_VALUE_TYPE(crmEntity)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QString url MEMBER url CONSTANT)

public:
    CRMEntityType type = CRMEntityType::lead;
    QString url;
    /// The translated "Lead", "Deal" or "Contact".
    QString label() const;
    bool operator==(const CrmEntityItem &) const = default;
};

/// What the growing strip under a dialogue's title holds.
class ChatHeaderStrip
{
    Q_GADGET
    QML_VALUE_TYPE(chatHeaderStrip)

public:
    enum class Kind {
        crmEntities,
        requestContacts,
        requestPhone,
        sendToCrm,
        none,
        CrmEntities = crmEntities,
        RequestContacts = requestContacts,
        RequestPhone = requestPhone,
        SendToCrm = sendToCrm,
        None = none
    };
    Q_ENUM(Kind)
};

namespace ChatHeaderStripEnums {
Q_NAMESPACE
QML_NAMED_ELEMENT(ChatHeaderStrip)
QML_NAMESPACE_EXTENDED(qv::ChatHeaderStrip)
} // namespace ChatHeaderStripEnums

/**
 * @brief The rules and texts of a dialogue's header: which strip shows under the title,
 * the phone as the header shows and copies it, and the phone-number request texts.
 */
class ChatHeader : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    /// The first that applies: the CRM records when there are some and they are switched
    /// on; the contact-details request when it was not answered yet, the client must
    /// introduce himself and has neither name nor phone; the phone request for a channel
    /// other than the website chat without a phone; sending the client to the CRM when
    /// that is allowed and enabled and the phone is known; otherwise nothing.
    Q_INVOKABLE static qv::ChatHeaderStrip::Kind strip(bool hasCrmEntities, bool showCrmEntities,
        bool contactDetailsRequested, bool needIntroduce, const QString &clientName, const QString &phone,
        const QString &integrationName, bool crmRequestsDisabled, bool crmIntegrationEnabled);
    /// The phone as the header shows it.
    Q_INVOKABLE static QString displayPhone(const QString &phone);
    /// The phone as it goes to the clipboard (digits and a leading +).
    Q_INVOKABLE static QString copiedPhone(const QString &phone);
    /// Copies `text` to the clipboard.
    Q_INVOKABLE static void copyToClipboard(const QString &text);
    /// "English", "Ukrainian", "Bulgarian", "Russian".
    Q_INVOKABLE static QStringList phoneRequestLanguages();
    /// The message sent to the client for a language of the list.
    Q_INVOKABLE static QString phoneRequestMessage(const QString &language);
    /// CRM records from (type name, link) pairs, for previews and tests.
    Q_INVOKABLE static QList<qv::CrmEntityItem> entities(const QStringList &typesAndLinks);
};

} // namespace qv
