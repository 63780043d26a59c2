#pragma once

#include <QObject>
#include <QString>

namespace qv {

/// The editable text of one form row, shared between the row record and its view.
class TextInputController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    explicit TextInputController(QString text = {}, QObject *parent = nullptr)
        : QObject(parent)
        , m_text(std::move(text))
    { }

    const QString &text() const { return m_text; }
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        Q_EMIT textChanged();
    }

Q_SIGNALS:
    void textChanged();

private:
    QString m_text;
};

} // namespace qv
