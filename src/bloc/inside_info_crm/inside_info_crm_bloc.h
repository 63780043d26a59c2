#pragma once

#include "bloc/bloc/abstract_events_bloc.h"
#include "bloc/inside_info_crm/inside_info_crm_state.h"
#include "models/user.h"

#include <QtQmlIntegration>

#include <memory>
#include <optional>

namespace qv {

class CallerInformationRepository;
class TelephonyDataStoreRepository;
class UserRepository;

struct InsideInfoCRMRequestEvent
{
    QString number;
    std::optional<QString> id;
    std::optional<QString> leadId;
    std::optional<QString> externalId;
    /// The "crmData" event's webhook data, when the request carries it.
    std::optional<Json> webhookData;

    /// A request for the number alone, without the ids of an earlier one.
    static InsideInfoCRMRequestEvent numberOnly(QString number)
    {
        return { std::move(number), std::nullopt, std::nullopt, std::nullopt, std::nullopt };
    }
};

struct InsideInfoCRMShowErrorMessageEvent
{
    QString text;
    bool showSnackBar = false;
};

/**
 * @brief The controller of the CRM panel: asks what the CRM (or the mini-CRM) knows about
 * the panel's number, hands the name to the telephony data store so that call views show
 * it, merges the CRM's webhook data pushed for the number, and asks again when the mini-CRM
 * reports its contacts synchronised.
 *
 * A new request supersedes the one in progress. The panel shows a failure once in a snack
 * bar (alert()).
 */
class InsideInfoCRMBloc : public QV_BLOC(AbstractEventsBloc<InsideInfoCRMState>)
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The page that shows the CRM panel provides its controller.")
    Q_PROPERTY(qv::InsideInfoCRMState state READ state NOTIFY stateChanged)
    Q_PROPERTY(qv::InsideInfoCRMContent content READ content NOTIFY contentChanged)

public:
    InsideInfoCRMBloc(std::shared_ptr<CallerInformationRepository> repository,
        TelephonyDataStoreRepository *telephonyData, UserRepository *users, EventsRepository *events,
        QObject *parent = nullptr);
    ~InsideInfoCRMBloc() override;

    /// Asks for `number` with the ids the opener knows ("" for none).
    Q_INVOKABLE void request(const QString &number, const QString &id = {}, const QString &leadId = {},
        const QString &externalId = {});
    /// "Retry": the panel's number alone.
    Q_INVOKABLE void retry();

    /// A number as the panel shows it.
    Q_INVOKABLE QString prettyNumber(const QString &number) const;

    /// The CRM data the opener already has (the call's); shown while the answer is empty.
    void setOpenerData(std::optional<CRMCallData> data);
    const QString &number() const { return m_number; }
    InsideInfoCRMContent content() const;

    void onCrmData(QString caller, Json data) override;
    void onContactsSyncedMiniCrm() override;

Q_SIGNALS:
    void alert(const QString &text);
    void contentChanged();

private:
    QCoro::Task<> onRequest(InsideInfoCRMRequestEvent event, Emitter<InsideInfoCRMState> out);
    void onShowErrorMessage(InsideInfoCRMShowErrorMessageEvent event, Emitter<InsideInfoCRMState> out);
    void processWebhook(const Json &webhook, Emitter<InsideInfoCRMState> &out);
    void fail(const std::exception &e, Emitter<InsideInfoCRMState> &out);
    void storeTelephonyData(const QString &number, const CRMCallData &data);

    std::shared_ptr<CallerInformationRepository> m_repository;
    TelephonyDataStoreRepository *m_telephonyData = nullptr;
    std::optional<User> m_user;
    QString m_number;
    std::optional<CRMCallData> m_openerData;
};

} // namespace qv
