#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace varunda {

// The ASCII digits of a text, in order, everything else left out.
QString digitsOf(QStringView text);

// A telephone number as the desk works with it: area code and number, digits only.
struct CallerNumber {
    QString digits;          // empty when the caller's number is withheld
    bool restricted = false; // private or unavailable ("P" / "O")

    // What the calls list shows.
    QString shown() const;
};

// A caller-ID number as a line or a person wrote it, reduced to area code and number:
// everything but digits dropped, a leading 0 and the carrier code that follows it taken off,
// Brazil's country code 55 taken off a 12- or 13-digit number, and the local area code put in
// front of an 8- or 9-digit local number. "P" and "O" (and the words for them) mean the number
// is withheld. nullopt for text that holds no usable number.
std::optional<CallerNumber> normalizaNumero(QStringView raw, QStringView dddLocal);

// The keys the customer search tries, in order, each as an exact match: the digits as typed;
// for 10 or 11 digits that start with the local area code, the number without it; for 8 or 9
// digits, the local area code followed by them. Only digits are ever part of a key.
QStringList chavesDeBusca(QStringView typed, QStringView dddLocal);

// A local area code worth using: two digits, the first not 0.
bool dddValido(QStringView ddd);

} // namespace varunda
