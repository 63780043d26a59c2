#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace qv {

class AppNavigator;

/// What a new client card is made from: its one phone, the name and visitor id when known.
struct NewClientCard
{
    QString number;
    QString fullName;
    std::optional<QString> visitorId;
    qint64 projectId = 0;
    bool crmIntegrationExists = false;
    bool isDisabledSaveBtn = false;
    /// The controller of the page that asks; the form refreshes what it knows of it after a save.
    QObject *callerBloc = nullptr;
};

/// Opens the client form on a new client holding `card.number` as its work phone; the form's route id.
int openNewClientForm(AppNavigator &navigator, const NewClientCard &card);

/// Opens the contact book's client picker ("Select contact") that adds `number` to a chosen client
/// through the client form; the picker closes with true after that form saved. Its route id.
int openClientPicker(AppNavigator &navigator, const QString &number, QObject *callerBloc);

/**
 * Calls `onClosed` with the route's result once the route `routeId` leaves the stack, however it
 * leaves (dismissed routes give an invalid result). Nothing is called once `context` is gone.
 */
void whenRouteClosed(AppNavigator &navigator, int routeId, QObject *context,
    std::function<void(const QVariant &result)> onClosed);

/**
 * Calls `onSaved` once the route `routeId` leaves the stack with the result true: the client form
 * after a save, or the client picker that an add form closed after its save. Dismissed routes,
 * and routes closed with anything else, call nothing. Nothing is called once `context` is gone.
 */
void whenClientSaved(AppNavigator &navigator, int routeId, QObject *context, std::function<void()> onSaved);

} // namespace qv
