#pragma once

#include "bloc/bloc/bloc.h"
#include "bloc/dialer/dialer_state.h"

#include <QPointer>
#include <QtQmlIntegration>

namespace qv {

class AppNavigator;
class KeyTonePlayer;
class VoIPBloc;

/**
 * @brief The dial pad's controller: holds the typed number for the main page's lifetime, so
 * the number survives switching pages and reopening the dial-pad sheet, and turns the pad's
 * keys into DTMF and call requests for the telephony controller.
 *
 * The number changes only through PhoneNumberChangedDialerEvent. The key actions read the
 * telephony state at the moment of the press; their snack-bar texts come out on `info` and
 * `alert`. Every key with a DTMF pair (pad or keyboard) plays its tone on the speaker. The
 * SMS key with a full number pushes the SMS chat page ("SMSMessengerDialogChatView") for it.
 */
class DialerBloc : public QV_BLOC(Bloc<DialerState>)
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main page's route provides the dial pad's controller.")
    Q_PROPERTY(qv::DialerState state READ state NOTIFY stateChanged)

public:
    /// `keyTones` (may be null: silent keys) becomes the controller's child; `navigator`
    /// (may be null) receives the SMS chat page.
    explicit DialerBloc(QPointer<VoIPBloc> voip, QPointer<AppNavigator> navigator = {},
        KeyTonePlayer *keyTones = nullptr, QObject *parent = nullptr);

    /// The field's whole new text.
    Q_INVOKABLE void setPhoneNumber(const QString &text) { change(text); }
    /// What the field shows after the agent typed or pasted `newText` (the caret `caretFromEnd`
    /// characters before its end); a single digit, "*" or "#" that this adds at the end of
    /// what the field shows also goes to a running call as DTMF, as on a desk phone (a key the
    /// filter drops sends nothing).
    Q_INVOKABLE qv::DialerTypedText typed(const QString &newText, int caretFromEnd);
    /// A digit key of the pad ("0"-"9", "*", "#"): typed, and sent as DTMF.
    Q_INVOKABLE void pressDigit(const QString &key);
    /// The long press of zero: "+".
    Q_INVOKABLE void pressPlus();
    Q_INVOKABLE void deleteLast();
    Q_INVOKABLE void clear();
    /// The call key (and Enter): calls the number unless the field is empty or five calls
    /// are listed; a placed call clears the field.
    Q_INVOKABLE void call();
    /// The SMS key: a full international number opens the SMS chat.
    Q_INVOKABLE void sms();
    /// The player of the keys' tones (null: the keys are silent).
    KeyTonePlayer *keyTones() const { return m_keyTones; }

    /// No new call while this many calls are listed.
    static constexpr int callLimit = 5;

Q_SIGNALS:
    void info(const QString &message);
    void alert(const QString &message);

private:
    void onPhoneNumberChanged(PhoneNumberChangedDialerEvent event, Emitter<DialerState> out);
    /// The number as it will be once the events added so far are handled.
    QString pending() const { return m_pending; }
    void change(const QString &text);
    /// A key was pressed: its tone on the speaker, its DTMF to a talking call.
    void keyPressed(const QString &key);

    QPointer<VoIPBloc> m_voip;
    QPointer<AppNavigator> m_navigator;
    KeyTonePlayer *m_keyTones = nullptr;
    QString m_pending;
};

} // namespace qv
