#pragma once

#include "cargachecks.h"
#include "cargaoptions.h"

#include <QList>
#include <QString>
#include <vector>

namespace varunda::carga {

// Save times in milliseconds, and what they add up to.
struct Figures {
    int orders = 0;
    double seconds = 0;
    double p50 = 0, p95 = 0, p99 = 0, max = 0;
    static Figures of(std::vector<double> times, double seconds);
};

// A span of time in which the server did not answer (ms since the epoch).
struct Outage {
    qint64 from = 0;
    qint64 to = 0; // 0 while it lasts
};

// One phase of the run: `desks` desk processes started together, waited for, their journal
// lines gathered; the server is watched meanwhile and the desks' memory sampled.
struct PhaseResult {
    Journal journal;
    std::vector<double> saveTimes;       // saves told stored
    QList<QList<qint64>> storedAtByDesk; // when each of those was told, desk by desk
    QList<Outage> outages;
    int failedSaves = 0, unknownSaves = 0, failedActions = 0;
    int statements = 0, cuts = 0, stalls = 0;
    QStringList deskFaults; // desks that ended badly, and why
    double seconds = 0;
    qint64 startedAt = 0;
    qint64 readyAt = 0;   // the last desk began to work (had its catalogue and callers)
    double perSecond = 0; // orders told stored per second from readyAt to the end
    // VmRSS in kB, by desk: the first and last sample and the highest.
    QList<qint64> firstRss, lastRss, maxRss;
};

PhaseResult runPhase(const Options& options, const QString& program, const QString& url, int desks,
                     int seconds, int orders, const QString& name);

} // namespace varunda::carga
