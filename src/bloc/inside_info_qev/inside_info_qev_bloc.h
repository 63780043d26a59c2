#pragma once

#include "bloc/bloc/abstract_events_bloc.h"
#include "bloc/inside_info_qev/inside_info_qev_state.h"

#include <QDateTime>
#include <QtQmlIntegration>

#include <functional>
#include <memory>

namespace qv {

class CallerInformationRepository;
class SettingsRepository;

struct InsideInfoQEVRequestEvent
{
    QString clientId;
};

/// The client is on the site now: reload without the loading view and mark the data live.
struct InsideInfoQEVAddClientLiveInSiteEvent
{
    QString clientId;
};

struct InsideInfoQEVShowErrorMessageEvent
{
    QString text;
    bool showSnackBar = false;
};

struct InsideInfoQEVSetEmptyStateEvent
{ };

/**
 * @brief The controller of the visitor-insight panel: loads what the web analytics know
 * about one web-site client, and reloads it, marked live, when the service reports the
 * client on the site or the internet returns.
 */
class InsideInfoQEVBloc : public QV_BLOC(AbstractEventsBloc<InsideInfoQEVState>)
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The page that shows the visitor-insight panel provides its controller.")
    Q_PROPERTY(qv::InsideInfoQEVState state READ state NOTIFY stateChanged)
    Q_PROPERTY(qv::InsideInfoQEVContent content READ content NOTIFY stateChanged)

public:
    using Clock = std::function<QDateTime()>;

    InsideInfoQEVBloc(std::shared_ptr<CallerInformationRepository> repository, SettingsRepository *settings,
        EventsRepository *events, Clock clock = {}, QObject *parent = nullptr);
    ~InsideInfoQEVBloc() override;

    /**
     * The panel shows `clientId`: asks for it when nothing is loaded, asks again when another
     * client is loaded, and empties the panel for an empty id.
     */
    Q_INVOKABLE void show(const QString &clientId);

    InsideInfoQEVContent content() const;

    void onLiveEvent(QString clientId) override;
    void onInternetOnline() override;

Q_SIGNALS:
    void alert(const QString &text);

private:
    QCoro::Task<> onRequest(InsideInfoQEVRequestEvent event, Emitter<InsideInfoQEVState> out);
    QCoro::Task<> onLive(InsideInfoQEVAddClientLiveInSiteEvent event, Emitter<InsideInfoQEVState> out);
    void onShowError(InsideInfoQEVShowErrorMessageEvent event, Emitter<InsideInfoQEVState> out);
    void onSetEmpty(InsideInfoQEVSetEmptyStateEvent event, Emitter<InsideInfoQEVState> out);
    QCoro::Task<> load(QString clientId, bool live, Emitter<InsideInfoQEVState> out);

    std::shared_ptr<CallerInformationRepository> m_repository;
    SettingsRepository *m_settings = nullptr;
    Clock m_clock;
};

} // namespace qv
