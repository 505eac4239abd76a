#include "phonenumbers.h"

namespace varunda {

QString digitsOf(QStringView text) {
    QString out;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
    return out;
}

namespace {

bool isLocal(qsizetype length) {
    return length == 8 || length == 9;
}

bool isWithArea(qsizetype length) {
    return length == 10 || length == 11;
}

} // namespace

QString CallerNumber::shown() const {
    return restricted ? QStringLiteral("Número restrito") : digits;
}

bool dddValido(QStringView ddd) {
    return ddd.size() == 2 && ddd[0] >= QLatin1Char('1') && ddd[0] <= QLatin1Char('9') &&
           ddd[1] >= QLatin1Char('0') && ddd[1] <= QLatin1Char('9');
}

std::optional<CallerNumber> normalizaNumero(QStringView raw, QStringView dddLocal) {
    const QString word = raw.trimmed().toString().toUpper();
    static const QStringList withheld{QStringLiteral("P"),          QStringLiteral("O"),
                                      QStringLiteral("PRIVATE"),    QStringLiteral("PRIVADO"),
                                      QStringLiteral("ANONYMOUS"),  QStringLiteral("OUT-OF-AREA"),
                                      QStringLiteral("UNAVAILABLE")};
    if (withheld.contains(word))
        return CallerNumber{QString(), true};

    QString digits = digitsOf(raw);
    if (digits.startsWith(QLatin1Char('0'))) {
        // 0 + carrier + area code + number; or 0 + area code + number without a carrier.
        digits.remove(0, 1);
        if (digits.size() == 12 || digits.size() == 13)
            digits.remove(0, 2);
    } else if ((digits.size() == 12 || digits.size() == 13) && digits.startsWith(QLatin1String("55"))) {
        digits.remove(0, 2);
    }
    if (isLocal(digits.size()) && dddValido(dddLocal))
        digits.prepend(dddLocal);
    if (isLocal(digits.size()) || isWithArea(digits.size()))
        return CallerNumber{digits, false};
    return std::nullopt;
}

QStringList chavesDeBusca(QStringView typed, QStringView dddLocal) {
    const QString digits = digitsOf(typed);
    QStringList keys;
    if (digits.isEmpty())
        return keys;
    keys << digits;
    if (dddValido(dddLocal)) {
        if (isWithArea(digits.size()) && digits.startsWith(dddLocal))
            keys << digits.mid(2);
        else if (isLocal(digits.size()))
            keys << dddLocal.toString() + digits;
    }
    return keys;
}

} // namespace varunda
