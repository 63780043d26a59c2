#pragma once

#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <QtQmlIntegration>

namespace qv {

/**
 * @brief The rules behind the list-tile buttons of the contact, call-history and visitor
 * lists: what a call button dials, the five-call limit, and which links of customers may open.
 * QML reaches it as `TileActions`.
 */
class TileActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    /// No new call while this many calls are listed.
    static constexpr int maxActiveCalls = 5;

    using QObject::QObject;

    /// A SIP name as it is, any other number cleared of its formatting.
    Q_INVOKABLE static QString dialledNumber(const QString &number);
    /// True when a call may start with `callsCount` calls listed; otherwise shows the alert
    /// "You have reached maximum active calls" next to `context` and answers false.
    Q_INVOKABLE static bool mayCall(QQuickItem *context, int callsCount);
    /// Only web pages and e-mail addresses (http, https, mailto) of customers are opened.
    Q_INVOKABLE static bool isOpenableLink(const QString &link);
    /// Opens a customer's link when it may be opened; false (and a log line) otherwise.
    Q_INVOKABLE static bool openLink(QQuickItem *context, const QString &link);
    /// Puts the number on the clipboard and shows "Number copied to clipboard".
    Q_INVOKABLE static void copyNumber(QQuickItem *context, const QString &number);
};

} // namespace qv
