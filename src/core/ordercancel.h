#pragma once

#include "answer.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

namespace varunda {

namespace db {
class Database;
}

// Cancelling a stored order. The order stays stored, marked cancelado with the reason told,
// and what its lines took from stock goes back: each stock-controlled line whose product still
// exists raises its stock by the line's quantity and leaves a devolucoes row, so that a
// product's stock is always its start plus entries, less exits, plus returns. A cancelled
// order is never changed, stored or cancelled again. A null cancelado reads as not cancelled.
class OrderCancel {
public:
    static constexpr int ReasonWidth = 60;

    explicit OrderCancel(db::Database& db) : db_(db) {}

    struct Status {
        bool cancelado = false;
        QString motivo; // empty when none was told
    };
    // nullopt when no order has that number.
    std::optional<Status> status(std::int32_t numero);

    // Before asking: done with the question, or the refusal (no such order, cancelled already).
    struct Plan : Answer {
        Plan(Answer answer) : Answer(std::move(answer)) {}
        QString question;
    };
    Plan confere(std::int32_t numero);

    // Cancels the order in one transaction, its returns dated `now`, and tells every desk's
    // board. Refused when the order is gone or already cancelled (looked at again inside the
    // transaction, so two desks cannot return its stock twice); failed on an engine error, with
    // nothing changed. The reason is kept trimmed, cut to its width; empty is stored as null.
    Answer cancela(std::int32_t numero, const QString& motivo, const QDateTime& now);

    static QString alreadyCancelled(std::int32_t numero);
    // What the desk says when a cancelled order would be stored or changed.
    static QString cannotChange(std::int32_t numero);
    static QString notFound(std::int32_t numero);

private:
    db::Database& db_;
};

} // namespace varunda
