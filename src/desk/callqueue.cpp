/*
 * Keeps the desk's waiting calls in arrival order, beside a table of ids already taken or dropped,
 * so that a call reported again by its line or by another desk is refused; expire prunes both by
 * age.
 */
#include "callqueue.h"

#include <algorithm>

namespace varunda {

bool CallQueue::add(const WaitingCall& call) {
    // A call without an id skips this check, so it can be listed more than once.
    if (!call.id.isEmpty() && (contains(call.id) || wasTaken(call.id)))
        return false;
    if (calls_.size() >= MaxWaiting) {
        // With MaxWaiting at 50, the 51st call pushes out the first, whose id joins taken_ with
        // its arrival time so that expire forgets it on the usual schedule.
        const WaitingCall dropped = calls_.takeFirst();
        if (!dropped.id.isEmpty())
            taken_.insert(dropped.id, dropped.arrived);
    }
    calls_.append(call);
    return true;
}

std::optional<WaitingCall> CallQueue::takeOldest() {
    if (calls_.isEmpty())
        return std::nullopt;
    WaitingCall call = calls_.takeFirst();
    if (!call.id.isEmpty())
        taken_.insert(call.id, call.arrived);
    return call;
}

bool CallQueue::remove(const QString& id, const QDateTime& now) {
    if (id.isEmpty())
        return false;
    // Taken there before this desk heard of it: its line may still report it.
    taken_.insert(id, now);
    return calls_.removeIf([&id](const WaitingCall& call) { return call.id == id; }) > 0;
}

bool CallQueue::contains(const QString& id) const {
    return std::any_of(calls_.begin(), calls_.end(),
                       [&id](const WaitingCall& call) { return call.id == id; });
}

bool CallQueue::expire(const QDateTime& now) {
    const auto tooOld = [&now](const QDateTime& since) {
        return since.secsTo(now) >= qint64(MaxWaitMinutes) * 60;
    };
    taken_.removeIf([&tooOld](const QHash<QString, QDateTime>::iterator it) { return tooOld(it.value()); });
    const qsizetype before = calls_.size();
    calls_.removeIf([&tooOld](const WaitingCall& call) { return tooOld(call.arrived); });
    return calls_.size() != before;
}

} // namespace varunda
