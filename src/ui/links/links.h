#pragma once

#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QtQmlIntegration>

class QQmlEngine;
class QJSEngine;

namespace qv {

/**
 * @brief How views open links, and the configured addresses they link to.
 *
 * Every link of every view goes through UriHelper: only the schemes it allows are handed to
 * the system, and a link that cannot be opened shows "Could not launch " and the address as
 * an alert snack bar next to the view that asked. QML reaches it as `Links`.
 */
class Links : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString support READ support CONSTANT)
    Q_PROPERTY(QString forgotPassword READ forgotPassword CONSTANT)
    Q_PROPERTY(QString termsOfUse READ termsOfUse CONSTANT)
    Q_PROPERTY(QString privacyPolicy READ privacyPolicy CONSTANT)
    Q_PROPERTY(QString email READ email CONSTANT)

public:
    explicit Links(QObject *parent = nullptr);
    static Links *create(QQmlEngine *, QJSEngine *);

    /// Opens `url` for the view `context` (its snack-bar host shows a failure, with a button
    /// that copies the address).
    Q_INVOKABLE void open(QQuickItem *context, const QString &url);
    /// Puts `text` on the clipboard (an address to open by hand).
    Q_INVOKABLE static void copyToClipboard(const QString &text);

    static QString support();
    static QString forgotPassword();
    static QString termsOfUse();
    static QString privacyPolicy();
    static QString email();
};

} // namespace qv
