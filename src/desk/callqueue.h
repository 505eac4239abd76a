#pragma once

#include "phonenumbers.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace varunda {

// A call waiting to be answered on the desk.
struct WaitingCall {
    QDateTime arrived;
    CallerNumber number;
    QString nome; // the customer's name when the number is registered
    QString id;   // the call's identity, the same on every desk that hears of it
};

// The calls waiting on the desk, oldest first. A call leaves when it is taken or once it has
// waited MaxWaitMinutes. Every desk on a server hears the same call from its own line and
// from the others, in any order: a call is listed once, and one taken (here or at another
// desk) is remembered for as long as it could have waited, so that it is not listed again.
class CallQueue {
public:
    static constexpr int MaxWaitMinutes = 10;
    // More calls than a desk could answer in MaxWaitMinutes: only a faulty or hostile line
    // sends that many, and the list must not grow with it. The oldest goes first, as it would
    // soon have expired anyway.
    static constexpr int MaxWaiting = 50;

    // Puts the call on the list unless one with its id is there or was taken; true when added.
    // A full list drops its oldest call, which is then not listed again.
    bool add(const WaitingCall& call);
    // The oldest call, taken out of the queue.
    std::optional<WaitingCall> takeOldest();
    // Drops the calls that have waited too long at `now`, and forgets the taken ones as old;
    // true when any call left.
    bool expire(const QDateTime& now);
    // Another desk took the call with that id at `now`; true when it was listed here.
    bool remove(const QString& id, const QDateTime& now);
    bool contains(const QString& id) const;
    bool wasTaken(const QString& id) const { return taken_.contains(id); }
    const QList<WaitingCall>& calls() const { return calls_; }
    bool isEmpty() const { return calls_.isEmpty(); }

private:
    QList<WaitingCall> calls_;
    QHash<QString, QDateTime> taken_; // id -> when the call arrived or was taken
};

} // namespace varunda
