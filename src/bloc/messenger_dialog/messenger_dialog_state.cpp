/*
 * Builds the error and loaded states and compares two states. Both factories begin with a default
 * state and fill in only what belongs to their status.
 */
#include "bloc/messenger_dialog/messenger_dialog_state.h"

namespace qv {

MessengerDialogState MessengerDialogState::error(QString message)
{
    MessengerDialogState s;
    s.status = Status::error;
    s.message = std::move(message);
    return s;
}

MessengerDialogState MessengerDialogState::loaded(MessengerDialogChat dialog, ChatUser user)
{
    // The chat view's message list is not derived from the dialogue here; it stays empty until the
    // caller sets it.
    MessengerDialogState s;
    s.status = Status::loaded;
    s.dialog = std::move(dialog);
    s.user = std::move(user);
    return s;
}

namespace {

// CRM links have no value equality of their own: two lists are equal by kinds and links.
bool sameEntities(const std::optional<QList<CRMEntity>> &a, const std::optional<QList<CRMEntity>> &b)
{
    // An absent list and an empty one count as different.
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    if (a->size() != b->size())
        return false;
    // Order matters: the same two links in swapped order make the lists unequal.
    for (qsizetype i = 0; i < a->size(); ++i) {
        if ((*a)[i].type() != (*b)[i].type() || (*a)[i].url() != (*b)[i].url())
            return false;
    }
    return true;
}

} // namespace

// Covers each data member of the state. A new member must be added here too, or two states that
// differ only in it will compare equal.
bool MessengerDialogState::operator==(const MessengerDialogState &other) const
{
    return status == other.status && message == other.message && user == other.user && dialog == other.dialog
        && isSuccessCreateEntityInCrm == other.isSuccessCreateEntityInCrm
        && isSuccessRequestContactDetails == other.isSuccessRequestContactDetails
        && clientMiniCrm == other.clientMiniCrm && chatMessages == other.chatMessages && files == other.files
        && attachmentsType == other.attachmentsType && isFileSizeExceeded == other.isFileSizeExceeded
        && sameEntities(crmEntity, other.crmEntity) && isLoadingTemplates == other.isLoadingTemplates
        && templates == other.templates && isUsingTemplates == other.isUsingTemplates;
}

} // namespace qv
