/*
 * Turns typed text and pad keys into the dial pad's number, key tones, DTMF and call or SMS
 * requests. Edits go through change(), which records the text in m_pending and adds the event
 * whose handler emits the new state. The actions read m_pending and not the state, so quick
 * presses build on each other even while events are still queued. Messages for the agent leave as
 * signals.
 */
#include "bloc/dialer/dialer_bloc.h"

#include "app/app_routes.h"
#include "bloc/dialer/dialer_input.h"
#include "bloc/voip/voip_bloc.h"
#include "services/audioplayer/key_tone_player.h"

#include <QCoreApplication>

namespace qv {

DialerBloc::DialerBloc(
    QPointer<VoIPBloc> voip, QPointer<AppNavigator> navigator, KeyTonePlayer *keyTones, QObject *parent)
    : Bloc<DialerState>(DialerState {}, parent)
    , m_voip(std::move(voip))
    , m_navigator(std::move(navigator))
    , m_keyTones(keyTones)
{
    // Parenting hands the player over to this object, which deletes it on destruction.
    if (m_keyTones)
        m_keyTones->setParent(this);
    log.d(this, QStringLiteral("constructor"));
    on<PhoneNumberChangedDialerEvent>(&DialerBloc::onPhoneNumberChanged);
}

void DialerBloc::onPhoneNumberChanged(PhoneNumberChangedDialerEvent event, Emitter<DialerState> out)
{
    log.d(this, QStringLiteral("_phoneNumberChangedDialerEvent"));
    out(DialerState { event.phoneNumber });
}

void DialerBloc::change(const QString &text)
{
    // Updated before the event is added: after "12", a press of 3 makes this "123" at once, while
    // the state may still read "12".
    m_pending = text;
    add(PhoneNumberChangedDialerEvent { text });
}

DialerTypedText DialerBloc::typed(const QString &newText, int caretFromEnd)
{
    const QString before = pending();
    DialerTypedText shown = DialerInput::filterTyped(before, newText, caretFromEnd);
    // The call hears what the field shows: a key the filter drops is not sent either.
    const QString tone = DialerInput::typedTone(before, shown.text);
    if (!tone.isEmpty())
        keyPressed(tone);
    change(shown.text);
    return shown;
}

void DialerBloc::pressDigit(const QString &key)
{
    // Other lengths are ignored; keyPressed relies on a non-empty key when it takes front().
    if (key.size() != 1)
        return;
    change(pending() + key);
    keyPressed(key);
}

void DialerBloc::keyPressed(const QString &key)
{
    if (m_keyTones)
        m_keyTones->play(key.front());
    if (m_voip && !m_voip->isClosed())
        m_voip->sendDtmf(key);
}

void DialerBloc::pressPlus()
{
    change(pending() + u'+');
}

void DialerBloc::deleteLast()
{
    // chopped(1) needs at least one character, so an empty number is left alone.
    if (!pending().isEmpty())
        change(pending().chopped(1));
}

void DialerBloc::clear()
{
    change(QString());
}

void DialerBloc::call()
{
    const QString number = pending();
    if (number.isEmpty()) {
        Q_EMIT info(QCoreApplication::translate("qv", "Please fill phone number"));
        return;
    }
    if (!m_voip || m_voip->isClosed())
        return;
    // With four calls listed a fifth is still placed; with five the number stays in the field and
    // the alert is sent.
    if (m_voip->state().calls.size() >= callLimit) {
        Q_EMIT alert(QCoreApplication::translate("qv", "You have reached maximum active calls"));
        return;
    }
    m_voip->callNumber(number);
    clear();
}

void DialerBloc::sms()
{
    const QString number = pending();
    if (number.isEmpty()) {
        Q_EMIT alert(QCoreApplication::translate("qv", "Enter recipient's number"));
        return;
    }
    if (!DialerInput::isFullNumber(number)) {
        Q_EMIT alert(QCoreApplication::translate("qv", "Enter full recipient's number"));
        return;
    }
    // The chat page reads its arguments from its route; a number typed here has no known
    // visitor behind it.
    if (m_navigator) {
        m_navigator->push(AppRoutes::smsMessengerDialogChat,
            { { QStringLiteral("phone"), number }, { QStringLiteral("googleClientId"), QString() } });
    }
}

} // namespace qv
