#pragma once

#include "answer.h"
#include "money.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>
#include <vector>

namespace varunda {

// The kinds of key a PIX receiver may register.
enum class PixKeyKind { Cpf, Cnpj, Email, Phone, Random };

// What a PIX charge for one order carries.
struct PixCharge {
    QString key;
    QString name; // the receiver's
    QString city; // the receiver's
    QString txid; // the order number
    Money amount;
};

// The squares of a QR code, row by row; true is a dark module.
struct QrModules {
    int width = 0;
    std::vector<bool> dark;

    bool at(int x, int y) const { return dark[static_cast<std::size_t>(y) * width + x]; }
};

// The Central Bank's "BR Code" for a static PIX charge, its QR code and the ticket printer's
// commands to print it.
class PixCode {
public:
    static constexpr int NameLength = 25;
    static constexpr int CityLength = 15;
    static constexpr int TxidLength = 25;

    struct KeyCheck : Answer {
        PixKeyKind kind = PixKeyKind::Random;
        QString key; // as written in the code: digits alone for CPF and CNPJ, +55DDDNUMBER
    };
    // Which kind of key this is, or a refusal.
    static KeyCheck checkKey(const QString& key);

    struct Payload : Answer {
        QByteArray text;
    };
    // The code's text, ending in its checksum, or a refusal naming what cannot be taken.
    static Payload payload(const PixCharge& charge);

    // CRC-16/CCITT-FALSE of the bytes, as four upper-case hex digits.
    static QByteArray crc16(const QByteArray& bytes);

    // Text as the code takes it: accents dropped, ligatures and letters such as "ß", "Æ" and
    // "Œ" spelled out ("ss", "AE", "OE"), only printable ASCII kept, cut to maxLength after that.
    static QString fold(const QString& text, int maxLength);

    // The QR code of the bytes (8-bit mode, error correction M); nullopt when the
    // library cannot make one.
    static std::optional<QrModules> qrModules(const QByteArray& bytes);
    // The modules drawn black on white, `scale` pixels each, with a quiet zone of four
    // modules around them. A null image when there are no modules.
    static QImage qrImage(const QrModules& modules, int scale = 8);

    // ESC/POS commands that make a ticket printer print the bytes as its own QR code
    // (model 2, module size 6, error correction M).
    static QByteArray escPosQr(const QByteArray& bytes);
};

} // namespace varunda
