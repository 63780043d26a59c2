/*
 * Builds the chat states for the enabled, error and no-id cases and works out what the page
 * derives from a state. Each factory starts from a default state and sets its own fields, so the
 * others keep their defaults.
 */
#include "bloc/sms_messenger_dialog_chat/sms_messenger_dialog_chat_state.h"

#include "env/env.h"

namespace qv {

SMSMessengerDialogChatState SMSMessengerDialogChatState::enabled(bool isEnabled)
{
    SMSMessengerDialogChatState s;
    s.status = Status::enabled;
    s.isEnabled = isEnabled;
    return s;
}

SMSMessengerDialogChatState SMSMessengerDialogChatState::failed(QString text, bool supportLink)
{
    SMSMessengerDialogChatState s;
    s.status = Status::error;
    s.error = std::move(text);
    s.errorShowsSupportLink = supportLink;
    return s;
}

SMSMessengerDialogChatState SMSMessengerDialogChatState::noVeskId(qint64 projectId)
{
    SMSMessengerDialogChatState s;
    s.status = Status::noVeskId;
    s.projectId = projectId;
    return s;
}

QList<SmsNumberItem> SMSMessengerDialogChatState::usableNumberItems() const
{
    QList<SmsNumberItem> items;
    for (const SMSMessengerNumber &number : usableNumbers)
        items.append(SmsNumberItem { number });
    return items;
}

QString SMSMessengerDialogChatState::supportLink() const
{
    return status == Status::error && errorShowsSupportLink ? Env::support() : QString();
}

SMSMessengerDialogChatState::SendRoute SMSMessengerDialogChatState::sendRoute() const
{
    // The open dialogue is used only while its number is still among `numbers`.
    if (dialog && dialog->smsNumber()) {
        for (const SMSMessengerNumber &number : numbers) {
            if (number.nAlias() == *dialog->smsNumber())
                return SendRoute::inDialog;
        }
    }
    // Requires that no dialogue is open: with a dialogue whose number is gone and one usable
    // number, the answer is chooseNumber, not onlyNumber.
    if (!dialog && usableNumbers.size() == 1)
        return SendRoute::onlyNumber;
    return usableNumbers.isEmpty() ? SendRoute::noNumber : SendRoute::chooseNumber;
}

} // namespace qv
