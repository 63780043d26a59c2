#pragma once

// Types of the logic library as views see them. A view gets the navigator as a required
// property (to pop itself, to open a dialog or a sheet) and reads route entries; every
// controller is a BlocBase (its state, its closing).

#include "app/app_routes.h"
#include "bloc/bloc/bloc.h"

#include <QtQml/qqml.h>

namespace qv {

struct AppNavigatorForeign
{
    Q_GADGET
    QML_FOREIGN(qv::AppNavigator)
    QML_NAMED_ELEMENT(AppNavigator)
    QML_UNCREATABLE("The navigator belongs to the application root.")
};

struct BlocBaseForeign
{
    Q_GADGET
    QML_FOREIGN(qv::BlocBase)
    QML_ANONYMOUS
};

struct RouteEntryForeign
{
    Q_GADGET
    QML_FOREIGN(qv::RouteEntry)
    QML_VALUE_TYPE(routeEntry)
};

} // namespace qv
