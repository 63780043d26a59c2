#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qv {

/**
 * @brief The styled text of one message for its bubble (MessageText::toStyledText): made at
 * once for a text of up to `longText` characters, on a worker thread for a longer one, so a
 * customer's long message never holds up the window. Until the links of a long text are found
 * its plain text is shown (escaped, line breaks kept) and `linked` is false.
 */
class StyledMessageText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString styledText READ styledText NOTIFY styledTextChanged)
    Q_PROPERTY(bool linked READ isLinked NOTIFY styledTextChanged)

public:
    static constexpr qsizetype longText = 4096;

    using QObject::QObject;

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    const QString &styledText() const { return m_styled; }
    bool isLinked() const { return m_linked; }

Q_SIGNALS:
    void textChanged();
    void styledTextChanged();

private:
    void show(QString styled, bool linked);

    QString m_text;
    QString m_styled;
    bool m_linked = true;
    /// Which text a result of the worker belongs to: a newer text makes it stale.
    quint64 m_generation = 0;
};

} // namespace qv
