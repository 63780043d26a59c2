#pragma once

#include "models/mini_crm/client.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQmlIntegration>

#include <optional>

namespace qv {

/// The client form's state: loading, the client being edited, saved, or a failure.
struct ContactPageClientActionState
{
    Q_GADGET
    QML_VALUE_TYPE(contactPageClientActionState)
    Q_PROPERTY(qv::ContactPageClientActionState::Status status MEMBER status CONSTANT)
    Q_PROPERTY(bool crmIntegrationExists MEMBER crmIntegrationExists CONSTANT)
    Q_PROPERTY(bool isDisabledSaveBtn MEMBER isDisabledSaveBtn CONSTANT)
    Q_PROPERTY(bool isPhonesFull MEMBER isPhonesFull CONSTANT)
    Q_PROPERTY(QString message MEMBER message CONSTANT)

public:
    enum class Status {
        loading,
        loaded,
        saved,
        error,
        Loading = loading,
        Loaded = loaded,
        Saved = saved,
        Error = error
    };
    Q_ENUM(Status)

    Status status = Status::loading;
    bool crmIntegrationExists = false;
    bool isDisabledSaveBtn = false;
    /// The client had five phones or more when the form loaded.
    bool isPhonesFull = false;
    /// The client as edited (loaded), or as the mini-CRM returned it (saved).
    std::optional<Client> client;
    QString message;

    static ContactPageClientActionState loading() { return {}; }
    static ContactPageClientActionState loaded(
        bool crmIntegrationExists, bool isDisabledSaveBtn, bool isPhonesFull, Client client);
    static ContactPageClientActionState saved(Client client);
    static ContactPageClientActionState error(QString message);

    /// A loaded state with another client and, when given, another save-button flag.
    ContactPageClientActionState copyWith(Client client, std::optional<bool> isDisabledSaveBtn = {}) const;

    bool isLoaded() const { return status == Status::loaded && client.has_value(); }

    /// Loaded states compare the flag of the CRM, the client and the save-button flag (not
    /// whether the phones were full); saved states their client; errors their message.
    bool operator==(const ContactPageClientActionState &other) const;
};

/// One contact row of the form as the view draws it.
struct ClientFormRow
{
    Q_GADGET
    QML_VALUE_TYPE(clientFormRow)
    // QML numbers are doubles: local ids are small negative numbers, stored ones far below 2^53.
    Q_PROPERTY(double contactId READ contactIdValue CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString hint MEMBER hint CONSTANT)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(QString error MEMBER error CONSTANT)
    Q_PROPERTY(bool isNew MEMBER isNew CONSTANT)

public:
    qint64 contactId = 0;
    QString label;
    QString hint;
    QString icon;
    QString text;
    QString error;
    bool isNew = false;

    double contactIdValue() const { return double(contactId); }
    bool operator==(const ClientFormRow &) const = default;
};

/// The rows of one contact kind with its add button or limit note.
struct ClientFormSection
{
    Q_GADGET
    QML_VALUE_TYPE(clientFormSection)
    Q_PROPERTY(QString type MEMBER type CONSTANT)
    Q_PROPERTY(QList<qv::ClientFormRow> rows MEMBER rows CONSTANT)
    Q_PROPERTY(bool canAdd MEMBER canAdd CONSTANT)
    Q_PROPERTY(QString addText MEMBER addText CONSTANT)
    Q_PROPERTY(QString limitText MEMBER limitText CONSTANT)

public:
    QString type;
    QList<ClientFormRow> rows;
    bool canAdd = true;
    QString addText;
    QString limitText;
    bool operator==(const ClientFormSection &) const = default;
};

/// What the form shows beside the state: the full name and the three sections of rows.
struct ClientFormView
{
    Q_GADGET
    QML_VALUE_TYPE(clientFormView)
    Q_PROPERTY(QString fullName MEMBER fullName CONSTANT)
    Q_PROPERTY(QString fullNameError MEMBER fullNameError CONSTANT)
    Q_PROPERTY(QList<qv::ClientFormSection> sections MEMBER sections CONSTANT)

public:
    QString fullName;
    QString fullNameError;
    QList<ClientFormSection> sections;
    bool operator==(const ClientFormView &) const = default;
};

namespace ContactPageClientActionStateEnums {
Q_NAMESPACE
QML_NAMED_ELEMENT(ContactPageClientActionState)
QML_NAMESPACE_EXTENDED(qv::ContactPageClientActionState)
} // namespace ContactPageClientActionStateEnums

} // namespace qv
