/*
 * Supplies the language names offered for a phone number request and the fixed text that belongs
 * to each. The names in options() must match the comparisons in getMessage() letter for letter,
 * since an unmatched name throws.
 */
#include "models/messenger/request_phone_number_options.h"

namespace qv {

namespace {

const QString english
    = QStringLiteral("Please, press the button in the chat menu to share your contact info");

} // namespace

const QStringList &RequestPhoneNumberOptions::options()
{
    static const QStringList names { QStringLiteral("English"), QStringLiteral("Ukrainian"),
        QStringLiteral("Bulgarian"), QStringLiteral("Russian") };
    return names;
}

QString RequestPhoneNumberOptions::getMessage(const QString &option)
{
    // Bulgarian shares the English text.
    if (option == u"English" || option == u"Bulgarian")
        return english;
    if (option == u"Ukrainian")
        return QStringLiteral(
            "Будь ласка, натисніть на кнопку в меню чату, щоб поділитися вашими контактними даними");
    if (option == u"Russian")
        return QStringLiteral(
            "Пожалуйста, нажмите на кнопку в меню чата, чтобы поделиться вашими контактными данными");
    throw std::invalid_argument(QStringLiteral("Unknown option: %1").arg(option).toStdString());
}

} // namespace qv
