#pragma once

#include "phonenumbers.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace varunda {

// A call waiting to be answered on the desk.
struct WaitingCall {
    QDateTime arrived;
    CallerNumber number;
    QString nome; // the customer's name when the number is registered
    QString id;   // the same call on every desk that shares a server
};

// The calls waiting on the desk, oldest first. A call leaves when it is taken or once it has
// waited MaxWaitMinutes.
class CallQueue {
public:
    static constexpr int MaxWaitMinutes = 10;

    void add(const WaitingCall& call) { calls_.append(call); }
    // The oldest call, taken out of the queue.
    std::optional<WaitingCall> takeOldest();
    // Drops the calls that have waited too long at `now`; true when any left.
    bool expire(const QDateTime& now);
    // Takes out the call with that id (another desk took it); true when it was here.
    bool remove(const QString& id);
    bool contains(const QString& id) const;
    const QList<WaitingCall>& calls() const { return calls_; }
    bool isEmpty() const { return calls_.isEmpty(); }

private:
    QList<WaitingCall> calls_;
};

} // namespace varunda
