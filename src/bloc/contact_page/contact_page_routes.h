#pragma once

#include "bloc/contact_page/contact_page_args.h"
#include "bloc/provider/route_scope.h"

#include <QObject>
#include <QVariant>

#include <functional>
#include <optional>

namespace qv {

class AppNavigator;

/// The colleague's contact page ("ContactPageView").
RouteSpec contactPageRoute();
/// The client's contact page ("ContactPageClientView").
RouteSpec contactPageClientRoute();

int openContactPage(AppNavigator &navigator, const ContactPageArgs &args);
int openContactPageClient(AppNavigator &navigator, const ContactPageClientArgs &args);

/**
 * Opens the client's page and calls `onRemoved` with the client's id once the page closes
 * after the mini-CRM deleted that client, so that the opener drops it from what it shows.
 * A page left otherwise (back arrow, a failed deletion) calls nothing; nothing is called once
 * `context` is gone.
 */
int openContactPageClient(AppNavigator &navigator, const ContactPageClientArgs &args, QObject *context,
    std::function<void(qint64 clientId)> onRemoved);

/// The result the client's page closes with after its client was deleted.
QVariant clientRemovedResult(qint64 clientId);
/// The client id of a result made by clientRemovedResult(); none for any other result.
std::optional<qint64> removedClientOf(const QVariant &result);

} // namespace qv
