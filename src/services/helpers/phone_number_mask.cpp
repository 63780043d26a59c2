/*
 * Formats a phone number with the mask of the country whose dialling code its digits begin with.
 * apply reduces the text to digits, format looks up the row through findRow, and fillMask lays the
 * digits into that row's mask. The table is read on first use and not changed afterwards, so the
 * row pointers and the reference from countries stay valid.
 */
#include "services/helpers/phone_number_mask.h"

#include "services/helpers/stack_trace.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace qv {

namespace {

constexpr auto tablePath = ":/assets/phone_masks.json";

struct Table
{
    QList<PhoneNumberMaskCountry> rows;
    // Counted in digits without the plus; it bounds how many leading digits the search has to try.
    int longestCode = 0;
};

Table loadTable()
{
    Table table;
    QFile file(QString::fromLatin1(tablePath));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("PhoneNumberMask: the country table %s is missing", tablePath);
        // The empty table has a longest code of 0, so every number then takes the fallback mask.
        return table;
    }
    const QJsonArray array = QJsonDocument::fromJson(file.readAll()).array();
    table.rows.reserve(array.size());
    auto digitCount = [](const QString &code) { return int(PhoneNumberMask::sanitize(code).size()); };
    for (const auto &value : array) {
        const QJsonObject object = value.toObject();
        PhoneNumberMaskCountry row;
        row.name = object.value(QLatin1String("name")).toString();
        row.countryCode = object.value(QLatin1String("countryCode")).toString();
        row.phoneCode = object.value(QLatin1String("phoneCode")).toString();
        for (const auto &alt : object.value(QLatin1String("altPhoneCodes")).toArray())
            row.altPhoneCodes.append(alt.toString());
        row.mask = object.value(QLatin1String("mask")).toString();
        table.longestCode = std::max(table.longestCode, digitCount(row.phoneCode));
        for (const QString &alt : row.altPhoneCodes)
            table.longestCode = std::max(table.longestCode, digitCount(alt));
        table.rows.append(row);
    }
    return table;
}

const Table &table()
{
    // A static local is initialised once even when several threads arrive together, which makes
    // the first use thread-safe.
    static const Table instance = loadTable();
    return instance;
}

bool isAsciiDigit(QChar c)
{
    // QChar::isDigit would also accept the decimal digits of other scripts, which the codes in the
    // table could not match.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Walks the mask and the number together: "#" takes the next character of the number, a
// digit in the mask is written as is and skips one character, anything else is written
// as is. Stops when the number runs out; a surplus goes after a blank.
QString fillMask(const QString &mask, const QString &number)
{
    // With the mask "+7 ### ###", the number 79123456 gives "+7 912 345 6": the 7 in the mask uses
    // up the first digit, and the last one is surplus. The shorter 7912 stops at "+7 912", with no
    // blank or empty places behind it.
    QString out;
    out.reserve(mask.size() + number.size() + 1);
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < mask.size() && j < number.size()) {
        const QChar c = mask.at(i++);
        if (c == QLatin1Char('#')) {
            out.append(number.at(j++));
        } else if (isAsciiDigit(c)) {
            out.append(c);
            ++j;
        } else {
            out.append(c);
        }
    }
    if (j < number.size()) {
        out.append(QLatin1Char(' '));
        out.append(number.mid(j));
    }
    return out;
}

const PhoneNumberMaskCountry *findRow(const QString &candidate)
{
    const auto &rows = table().rows;
    // For 1242 the codes +1242, +124, +12 and +1 are tried in turn, so a long code wins over a
    // shorter one it begins with. The two loops stay separate so that a main code in a late row
    // still beats an alternative code in an early one.
    for (qsizetype n = candidate.size(); n >= 1; --n) {
        const QString code = QLatin1Char('+') + candidate.left(n);
        for (const auto &row : rows) {
            if (row.phoneCode == code)
                return &row;
        }
        for (const auto &row : rows) {
            if (row.altPhoneCodes.contains(code))
                return &row;
        }
    }
    return nullptr;
}

PhoneNumberMaskResult format(const QString &text, const QString &digits)
{
    const QString candidate = digits.left(table().longestCode);
    const PhoneNumberMaskCountry *row = findRow(candidate);
    if (!row) {
        // Unknown country: the input as received goes into the fallback mask.
        return { fillMask(QString::fromLatin1(PhoneNumberMask::fallbackMask), text), {}, {}, {}, {} };
    }
    QString number = digits;
    const QString code = PhoneNumberMask::sanitize(row->phoneCode);
    // Overwrites the leading digits with the main code, which matters when an alternative code was
    // matched. With main code +7 and alternative +8, 8912 becomes 7912; the length stays the same.
    for (qsizetype k = 0; k < code.size() && k < number.size(); ++k)
        number[k] = code.at(k);
    QString phone = fillMask(row->mask, number);
    const qsizetype plus = phone.indexOf(QLatin1Char('+'));
    if (plus >= 0)
        phone.remove(plus, 1);
    return { phone.trimmed(), row->name, row->countryCode, row->phoneCode, row->mask };
}

} // namespace

QString PhoneNumberMask::sanitize(const QString &text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        if (isAsciiDigit(c))
            digits.append(c);
    }
    return digits;
}

PhoneNumberMaskResult PhoneNumberMask::apply(const QString &text)
{
    const QString digits = sanitize(text);
    // Input without digits, the empty text included, gives an empty phone and no country, so
    // format gets at least one digit.
    if (digits.isEmpty())
        return { QString(), {}, {}, {}, {} };
    try {
        return format(text, digits);
    } catch (const std::exception &error) {
        qWarning().noquote() << "PhoneNumberMask Exception:" << error.what() << '\n' << currentStackTrace();
        // On an exception the caller gets its text back unchanged and without a country.
        return { text, {}, {}, {}, {} };
    }
}

const QList<PhoneNumberMaskCountry> &PhoneNumberMask::countries()
{
    return table().rows;
}

int PhoneNumberMask::longestCodeLength()
{
    return table().longestCode;
}

} // namespace qv
