#include "bootstrap/main_page_route.h"
#include "app/app_routes.h"

#include "bloc/call_history/call_history_routes.h"
#include "bloc/clients_on_site/clients_on_site_routes.h"
#include "bloc/contact_book/contact_book_bloc.h"
#include "bloc/contact_book/contact_book_routes.h"
#include "bloc/core/core_routes.h"
#include "bloc/dialer/dialer_routes.h"
#include "bloc/messenger/messenger_routes.h"
#include "bloc/power_dialer/power_dialer_bloc.h"
#include "bloc/power_dialer/power_dialer_routes.h"
#include "bloc/provider/app_context.h"
#include "bloc/settings/application/application_settings_bloc.h"
#include "bloc/settings/menu/settings_routes.h"
#include "bloc/voip/voip_bloc.h"
#include "bloc/voip/voip_routes.h"
#include "repositories/settings_repository.h"
#include "services/hotkeys/hotkey_service.h"

namespace qv {

namespace {

Provider perView(Provider provider)
{
    provider.perView = true;
    return provider;
}

/// The route's contact book, as the controllers that follow its loaded states see it.
VoIPContactBookStates *routeContactBook(RouteScope &scope)
{
    return scope.get<ContactBookBloc>();
}

/// The hotkey service as the main page's controller drives it: initialising registers the
/// two call hotkeys with the controller's press handlers. A child of the service.
class CoreHotkeySeam : public QObject, public CoreHotkeys
{
public:
    explicit CoreHotkeySeam(HotkeyService *service)
        : QObject(service)
        , m_service(service)
    { }

    bool isSupported() const override { return m_service->isSupported(); }
    bool isInitialized() const override { return m_service->isInitialized(); }
    QCoro::Task<> initialize(std::function<void()> onPickup, std::function<void()> onDeclineEnd) override
    {
        co_await m_service->ensureInitialized();
        if (!m_service->isInitialized())
            co_return;
        // both registrations start before either is awaited
        QCoro::Task<bool> pickup = m_service->registerCallPickupHotkey(std::move(onPickup));
        QCoro::Task<bool> declineEnd = m_service->registerCallDeclineEndHotkey(std::move(onDeclineEnd));
        co_await std::move(pickup);
        co_await std::move(declineEnd);
    }
    QCoro::Task<> reRegisterHotkeys() override { return m_service->reRegisterHotkeys(); }
    QCoro::Task<> unregisterAll() override { return m_service->unregisterAll(); }

private:
    HotkeyService *m_service;
};

/// The main page's controller's services that its neighbours on the page give: the call
/// hotkeys, the power dialer's first load and the stored window size.
void completeFromPage(RouteScope &scope, CoreEnvironment &env)
{
    if (!env.hotkeys) {
        if (HotkeyService *hotkeys = scope.get<HotkeyService>())
            env.hotkeys = new CoreHotkeySeam(hotkeys);
    }
    if (!env.loadPowerDialer) {
        if (QPointer<PowerDialerBloc> dialer = scope.get<PowerDialerBloc>()) {
            env.loadPowerDialer = [dialer] {
                if (dialer && !dialer->isClosed())
                    dialer->add(PowerDialerLoadEvent {});
            };
        }
    }
    if (!env.updateAppSize) {
        QPointer<ApplicationSettingsBloc> appSettings = scope.get<ApplicationSettingsBloc>();
        env.updateAppSize = [appSettings](QSize size) {
            if (appSettings)
                appSettings->updateAppSize(size.width(), size.height());
        };
    }
}

} // namespace

RouteSpec coreRoute()
{
    RouteSpec route;
    route.name = AppRoutes::core;
    route.view = QUrl(QStringLiteral("qrc:/qt/qml/Telvano/Core/CorePage.qml"));
    // The main page's controllers, in the order they are made: power dialer, contact book,
    // telephony, application settings, the call hotkeys, dial pad, the main page's own,
    // messenger.
    route.providers.push_back(powerDialerBlocProvider());
    route.providers.push_back(contactBookBlocProvider());
    route.providers.push_back(voipBlocProvider(
        VoIPEnvironment::application(),
        [](RouteScope &scope) -> VoIPPowerDialer * { return scope.get<PowerDialerBloc>(); },
        routeContactBook));
    route.providers.push_back(applicationSettingsBlocProvider());
    // The system-wide call hotkeys, handed to the main page's controller.
    route.providers.push_back(provide<HotkeyService>(QStringLiteral("hotkeyService"), [](RouteScope &scope) {
        SettingsRepository *settings = scope.context().repository<SettingsRepository>();
        return std::make_unique<HotkeyService>(
            [settings] { return settings->getSettings().hotkeysSettings(); });
    }));
    route.providers.push_back(dialerBlocProvider());
    route.providers.push_back(coreBlocProvider({}, completeFromPage));
    route.providers.push_back(messengerBlocProvider());
    // The history and visitors tabs each make their controller when they show and close it
    // when they go (ViewController): it lives as long as its page, its cached lists longer.
    route.providers.push_back(perView(callHistoryBlocProvider(routeContactBook)));
    route.providers.push_back(perView(clientsOnSiteBlocProvider()));
    // The route's own scope, from which the tabs make their controllers.
    route.providers.push_back(
        share<RouteScope>(QStringLiteral("routeScope"), [](RouteScope &scope) { return &scope; }));
    route.viewProperties = { QStringLiteral("authenticationBloc"), QStringLiteral("coreSession"),
        QStringLiteral("coreBloc"), QStringLiteral("voipBloc"), QStringLiteral("navigator"),
        QStringLiteral("powerDialerBloc"), QStringLiteral("dialerBloc"), QStringLiteral("contactBookBloc"),
        QStringLiteral("routeScope"), QStringLiteral("messengerBloc") };
    return route;
}

} // namespace qv
