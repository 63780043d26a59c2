/*
 * Recounts billed characters and segments when the text really changes, then sends one signal for
 * all the properties.
 */
#include "volubio/input/sms_text_counter.h"

namespace qv {

SmsTextCounter::SmsTextCounter(QObject *parent)
    : QObject(parent)
{ }

void SmsTextCounter::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_characters = m_service.textCount(text);
    m_segments = m_service.smsCount(text);
    Q_EMIT changed();
}

} // namespace qv
