/*
 * Turns a caught exception into the error shown to the user. getErrorByException reduces the
 * exception to a message and looks it up in errorMap; a hit gives the mapped text with its link
 * flag, a miss gives the message itself without a link.
 */
#include "services/mapper/error_mapper.h"

#include <QtGlobal>

namespace qv {

const QHash<QString, ErrorMapper::Entry> &ErrorMapper::errorMap()
{
    // Built by the first caller and shared from then on; initialization of a local static runs
    // once even with several threads.
    static const QHash<QString, Entry> map = [] {
        // QT_TRANSLATE_NOOP only marks the literal for the translation tools and leaves it in
        // English, so the map holds keys and not translated texts. Entries flagged true end in
        // "contact " for the support link to follow, while those flagged false are complete
        // sentences.
        const QString invalidNumber = QStringLiteral(
            QT_TRANSLATE_NOOP("qv", "Invalid sender or recipient number. Please try again or contact "));
        const QString tryAgain
            = QStringLiteral(QT_TRANSLATE_NOOP("qv", "An error has occurred, please try again or contact "));
        QHash<QString, Entry> entries;
        entries.insert(QStringLiteral("Invalid from"), { invalidNumber, true });
        entries.insert(QStringLiteral("Invalid to"), { invalidNumber, true });
        entries.insert(QStringLiteral("Validation error"), { invalidNumber, true });
        entries.insert(QStringLiteral("This number does not exist or does not support sms"),
            { QStringLiteral(QT_TRANSLATE_NOOP("qv",
                  "The number from which an attempt was made to send SMS does not support sending SMS or "
                  "has been deleted from the project. Please contact ")),
                true });
        entries.insert(QStringLiteral("Manager not found"),
            { QStringLiteral(QT_TRANSLATE_NOOP(
                  "qv", "Your user has been removed from the current project. Please contact ")),
                true });
        entries.insert(QStringLiteral("Authorization error"), { tryAgain, true });
        entries.insert(QStringLiteral("Unauthorized ip"), { tryAgain, true });
        entries.insert(QStringLiteral("Too many messages for this number"),
            { QStringLiteral(QT_TRANSLATE_NOOP("qv",
                  "The limit for sending SMS messages from this number has been reached. Please contact ")),
                true });
        entries.insert(QStringLiteral("Project does not have enough money"),
            { QStringLiteral(QT_TRANSLATE_NOOP("qv",
                  "There are not enough funds on the project balance to send SMS messages. Please contact "
                  "the "
                  "project administrator.")),
                false });
        entries.insert(QStringLiteral("Text too long"),
            { QStringLiteral(QT_TRANSLATE_NOOP("qv", "Maximum SMS message length reached.")), false });
        return entries;
    }();
    return map;
}

TranslatableError ErrorMapper::getErrorByException(const std::exception_ptr &error)
{
    // Stays empty for a null `error`, which matches no entry and so yields an empty text without a
    // link.
    QString key;
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const TranslatableError &e) {
        key = e.text();
    } catch (const std::exception &e) {
        // A backend failure's what() is its message in UTF-8.
        key = QString::fromUtf8(e.what());
    } catch (...) {
        // Stands in for thrown values that carry no readable message; the map has no such key, so
        // this text is shown as it is.
        key = QStringLiteral("Unknown error");
    }
    const auto &map = errorMap();
    // The whole message has to match: "Invalid to" finds its entry, while "Invalid to: 123" would
    // miss and be shown unchanged.
    const auto it = map.constFind(key);
    if (it != map.constEnd())
        return TranslatableError(it->text, it->showSupportLink);
    return TranslatableError(key, false);
}

} // namespace qv
