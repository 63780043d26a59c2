#pragma once

#include "models/crm/crm_call_data.h"

#include <QObject>
#include <QString>
#include <QtQmlIntegration>

namespace qv {

/// The CRM panel's state: nothing to ask, asking, the CRM card of a number, or a failure.
struct InsideInfoCRMState
{
    Q_GADGET
    QML_VALUE_TYPE(insideInfoCRMState)
    Q_PROPERTY(qv::InsideInfoCRMState::Status status MEMBER status CONSTANT)
    Q_PROPERTY(QString number MEMBER number CONSTANT)
    Q_PROPERTY(QString errorText MEMBER errorText CONSTANT)

public:
    enum class Status {
        empty,
        loading,
        loaded,
        error,
        Empty = empty,
        Loading = loading,
        Loaded = loaded,
        Error = error
    };
    Q_ENUM(Status)

    Status status = Status::empty;
    QString number;
    CRMCallData data;
    /// The data is earlier data merged with the CRM's webhook data.
    bool fromWebhook = false;
    QString errorText;
    /// The failure still has to be shown in a snack bar.
    bool showSnackBar = false;

    static InsideInfoCRMState empty() { return {}; }
    static InsideInfoCRMState loading()
    {
        InsideInfoCRMState s;
        s.status = Status::loading;
        return s;
    }
    static InsideInfoCRMState loaded(QString number, CRMCallData data, bool fromWebhook)
    {
        InsideInfoCRMState s;
        s.status = Status::loaded;
        s.number = std::move(number);
        s.data = std::move(data);
        s.fromWebhook = fromWebhook;
        return s;
    }
    static InsideInfoCRMState error(QString text, bool showSnackBar)
    {
        InsideInfoCRMState s;
        s.status = Status::error;
        s.errorText = std::move(text);
        s.showSnackBar = showSnackBar;
        return s;
    }

    /// Loaded states compare all three fields; the others their kind alone.
    bool operator==(const InsideInfoCRMState &other) const
    {
        if (status != other.status)
            return false;
        if (status == Status::loaded)
            return number == other.number && data == other.data && fromWebhook == other.fromWebhook;
        return true;
    }
};

/// What the panel draws of a loaded card: the title, organisations, number and CRM links.
struct InsideInfoCRMContent
{
    Q_GADGET
    QML_VALUE_TYPE(insideInfoCRMContent)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString organizations MEMBER organizations CONSTANT)
    /// The number formatted for display; "" when the title already is the number.
    Q_PROPERTY(QString number MEMBER number CONSTANT)
    /// Links that may be opened ("" for none or one that may not).
    Q_PROPERTY(QString leadLink MEMBER leadLink CONSTANT)
    Q_PROPERTY(QString dealLink MEMBER dealLink CONSTANT)
    Q_PROPERTY(QString contactLink MEMBER contactLink CONSTANT)

public:
    QString title;
    QString organizations;
    QString number;
    QString leadLink;
    QString dealLink;
    QString contactLink;
    bool operator==(const InsideInfoCRMContent &) const = default;
};

namespace InsideInfoCRMStateEnums {
Q_NAMESPACE
QML_NAMED_ELEMENT(InsideInfoCRMState)
QML_NAMESPACE_EXTENDED(qv::InsideInfoCRMState)
} // namespace InsideInfoCRMStateEnums

} // namespace qv
