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

    /// What a bubble shows of a long text at most: laying out more would hold the window up
    /// for longer than a frame (one word of 100 KB took seconds), and the bubble is laid out
    /// again whenever it scrolls back into view.
    static constexpr qsizetype previewCharacters = 2000;
    static constexpr qsizetype previewLines = 30;
    /// The part of a text that a bubble shows: the whole text when it fits, otherwise its start
    /// up to the limits, cut after a blank near the end where there is one (so that a link is
    /// not cut in two).
    static QString preview(const QString &text);
    /// Whether the bubble shows only part of the text.
    static bool isLong(const QString &text);
    /// The text in parts of at most `characters` characters and `lines` lines, cut as
    /// preview() cuts; joined, they give the text. The whole text is shown this way, one part
    /// laid out at a time.
    Q_INVOKABLE static QStringList parts(
        const QString &text, int characters = int(previewCharacters), int lines = 60);
    /// Where the part that starts at `from` ends.
    static qsizetype partEnd(const QString &text, qsizetype from, qsizetype characters, qsizetype lines);
};

} // namespace qv
