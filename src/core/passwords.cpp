/*
 * Keeps the old position-based scrambling for passwords stored by earlier releases and the
 * libsodium hash used for new ones. Scrambling maps each character to its Windows-1252 code,
 * shifts it and maps it back. `matches` picks the check by the stored form, so both forms keep
 * working.
 */
#include "passwords.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace varunda {

namespace {

// Windows-1252 codes 0x80..0x9F; the five codes the code page leaves undefined map to
// the control characters of the same number, as Windows itself does.
constexpr std::array<char16_t, 32> kHighCodes = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// ASCII and 0xA0–0xFF keep their code; a character found in the table gets 0x80 plus its index;
// any other character gives nullopt.
std::optional<int> toCode(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (int i = 0; i < int(kHighCodes.size()); ++i)
        if (kHighCodes[i] == u)
            return 0x80 + i;
    return std::nullopt;
}

// The inverse of `toCode` for every code 0..255.
QChar fromCode(int code) {
    if (code >= 0x80 && code < 0xA0)
        return QChar(kHighCodes[code - 0x80]);
    return QChar(char16_t(code));
}

// Shift for the 1-based position when scrambling; unscrambling uses its negative.
int shiftAt(int position) {
    // Positions 1 to 4 shift by 13, 9, 13, 9; from position 5 on the shifts alternate -7 and -9.
    if (position <= 4)
        return position % 2 == 1 ? 13 : 9;
    return position % 2 == 1 ? -7 : -9;
}

std::optional<QString> shifted(const QString& text, int direction) {
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const auto code = toCode(text.at(i));
        if (!code)
            return std::nullopt;
        // "A" (65) at position 1 scrambles to 78, "N", and unscrambles back to 65; a code of 3 at
        // position 5 would move to -4 and gives nullopt.
        const int moved = *code + direction * shiftAt(i + 1);
        if (moved < 0 || moved > 255)
            return std::nullopt;
        out.append(fromCode(moved));
    }
    return out;
}

void ensureSodium() {
    // `sodium_init` runs once; if it fails, that is remembered and every later call throws.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

} // namespace

std::optional<QString> codifica_senha(const QString& text) {
    return shifted(text, +1);
}
std::optional<QString> decodifica_senha(const QString& text) {
    return shifted(text, -1);
}

namespace passwords {

QString hash(const QString& password) {
    ensureSodium();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // The interactive limits; the text libsodium writes carries its own salt and parameters, and
    // ends in a NUL.
    if (crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

bool isHash(const QString& stored) {
    // Scrambled passwords are at most ten characters; a hash is far longer.
    return stored.size() > 20 && stored.startsWith(QLatin1String("$argon2"));
}

bool verify(const QString& storedHash, const QString& password) {
    ensureSodium();
    // The hash text is ASCII, so Latin-1 bytes give it back exactly as it was written.
    const QByteArray h = storedHash.toLatin1();
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

bool matches(const QString& stored, const QString& password) {
    if (isHash(stored))
        return verify(stored, password);
    // A stored value that cannot be unscrambled never matches.
    const auto clear = decodifica_senha(stored);
    return clear && *clear == password;
}

} // namespace passwords
} // namespace varunda
