#pragma once

#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qv {

/**
 * @brief The text of a chat message with its e-mail addresses, web addresses and phone
 * numbers turned into links, as styled text for a QML Text.
 *
 * Link targets: an e-mail address gives "mailto:" + address, a web address itself when
 * it starts with "http://" or "https://" and otherwise "http://" + address, a phone
 * number "tel:" + number. Everything else is escaped, line breaks kept.
 */
class MessageText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    enum class LinkKind { email, url, phone };

    struct Span
    {
        QString text;
        QString target; ///< empty for plain text
        bool operator==(const Span &) const = default;
    };

    /// The text cut into plain stretches and links, in order.
    static QList<Span> parse(const QString &text);
    /// The same as styled text with <a href> links.
    Q_INVOKABLE static QString toStyledText(const QString &text);

    /**
     * Opens a link of a message for the view `context`: only http, https and mailto links
     * go to the system; anything else (a phone number's "tel:" link included) is not opened
     * and gives false, so the view can offer its own action.
     */
    Q_INVOKABLE static bool openLink(QQuickItem *context, const QString &link);
    /// The number of a "tel:" link, else "".
    Q_INVOKABLE static QString phoneOf(const QString &link);
};

} // namespace qv
