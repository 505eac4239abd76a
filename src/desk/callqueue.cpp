#include "callqueue.h"

#include <algorithm>

namespace varunda {

std::optional<WaitingCall> CallQueue::takeOldest() {
    if (calls_.isEmpty())
        return std::nullopt;
    return calls_.takeFirst();
}

bool CallQueue::remove(const QString& id) {
    return !id.isEmpty() && calls_.removeIf([&id](const WaitingCall& call) { return call.id == id; }) > 0;
}

bool CallQueue::contains(const QString& id) const {
    return std::any_of(calls_.begin(), calls_.end(),
                       [&id](const WaitingCall& call) { return call.id == id; });
}

bool CallQueue::expire(const QDateTime& now) {
    const qsizetype before = calls_.size();
    calls_.removeIf(
        [&now](const WaitingCall& call) { return call.arrived.secsTo(now) >= qint64(MaxWaitMinutes) * 60; });
    return calls_.size() != before;
}

} // namespace varunda
