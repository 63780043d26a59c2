#pragma once

#include "models/mini_crm/client.h"
#include "models/mini_crm/client_contact.h"
#include "models/mini_crm/text_field_data.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv {

/// Loads the form: the given client (a create form's template) or the stored one by id, with
/// `contact` appended when there is room.
struct ContactPageClientActionLoadEvent
{
    bool isDisabledSaveBtn = false;
    bool crmIntegrationExists = false;
    std::optional<Client> client;
    std::optional<ClientContact> contact;
};

struct ContactPageClientActionSaveEvent
{
    QList<TextFieldData> fields;
    std::optional<qint64> id;
    QString fullName;
};

struct ContactPageClientActionRemoveDirectionEvent
{
    qint64 id = 0;
    ClientContactType type = ClientContactType::unknown;
};

struct ContactPageClientActionAddNewDirectionEvent
{
    ClientContact contact;
};

struct ContactPageClientActionDisabledSaveBtnEvent
{
    bool isDisabled = false;
};

} // namespace qv
