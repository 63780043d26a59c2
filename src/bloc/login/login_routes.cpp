/*
 * Describes the sign-in route: showing it builds a LoginBloc over the scope's authentication
 * repository and hands it to the view as the "loginBloc" property, the same name the provider is
 * registered under.
 */
#include "bloc/login/login_routes.h"
#include "app/app_routes.h"

#include "bloc/login/login_bloc.h"
#include "bloc/provider/app_context.h"
#include "repositories/authentication_repository.h"

namespace qv {

RouteSpec loginRoute()
{
    RouteSpec route;
    route.name = AppRoutes::login;
    route.view = QUrl(QStringLiteral("qrc:/qt/qml/Telvano/Login/LoginView.qml"));
    route.providers.push_back(provide<LoginBloc>(QStringLiteral("loginBloc"), [](RouteScope &scope) {
        return std::make_unique<LoginBloc>(scope.context().repository<AuthenticationRepository>());
    }));
    route.viewProperties = { QStringLiteral("loginBloc") };
    return route;
}

} // namespace qv
