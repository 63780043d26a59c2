#pragma once

#include "services/messenger/sms_count_service.h"

#include <QObject>
#include <QString>
#include <QtQmlIntegration>

namespace qv {

/**
 * @brief What the SMS being typed costs, for the input's label: billed characters, segments
 * and whether it is above the six-segment limit (the send button is off then).
 */
class SmsTextCounter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(int characters READ characters NOTIFY changed)
    Q_PROPERTY(int segments READ segments NOTIFY changed)
    Q_PROPERTY(bool overLimit READ overLimit NOTIFY changed)

public:
    explicit SmsTextCounter(QObject *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    int characters() const { return m_characters; }
    int segments() const { return m_segments; }
    bool overLimit() const { return m_segments > SMSCountService::segmentLimit; }

Q_SIGNALS:
    void changed();

private:
    SMSCountService m_service;
    QString m_text;
    int m_characters = 0;
    int m_segments = 0;
};

} // namespace qv
