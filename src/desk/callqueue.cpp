#include "callqueue.h"

namespace varunda {

std::optional<WaitingCall> CallQueue::takeOldest() {
    if (calls_.isEmpty())
        return std::nullopt;
    return calls_.takeFirst();
}

bool CallQueue::expire(const QDateTime& now) {
    const qsizetype before = calls_.size();
    calls_.removeIf(
        [&now](const WaitingCall& call) { return call.arrived.secsTo(now) >= qint64(MaxWaitMinutes) * 60; });
    return calls_.size() != before;
}

} // namespace varunda
