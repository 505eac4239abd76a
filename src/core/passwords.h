#pragma once

#include <QString>
#include <optional>

namespace varunda {

// The reversible scrambling older releases stored passwords with. Each character's
// Windows-1252 code is shifted by an amount that depends only on its position; a
// character outside that code page, or one whose shifted code would leave 0..255,
// cannot be scrambled and yields nullopt.
std::optional<QString> codifica_senha(const QString& text);
std::optional<QString> decodifica_senha(const QString& text);

namespace passwords {

// Salted slow hash (Argon2id) in the engine's self-describing text form.
QString hash(const QString& password);
// True when the stored value is such a hash (and not an older scrambled password).
bool isHash(const QString& stored);
// Checks a typed password against a stored hash.
bool verify(const QString& storedHash, const QString& password);
// Checks a typed password against whatever is stored: a hash, or a password scrambled by
// an older release (compared exactly, case-sensitive).
bool matches(const QString& stored, const QString& password);

} // namespace passwords
} // namespace varunda
