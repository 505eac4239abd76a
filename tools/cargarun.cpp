/*
 * Runs one phase of a load run: starts the desk processes together and reads their journal lines
 * as they arrive, tallying saves, failures, readiness and proxy counts into a PhaseResult. A
 * nested event loop drives everything until the last desk finishes. Meanwhile a watcher probes the
 * server every 250 ms to record outages, a sampler logs each desk's resident memory, and a stopper
 * kills desks still running two minutes past the deadline. Figures::of turns a list of save times
 * into percentiles.
 */
#include "cargarun.h"

#include "database.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace varunda::carga {

namespace {

// Left out of the save times, for each desk.
constexpr int WarmUpSaves = 3;

qint64 now() {
    return QDateTime::currentMSecsSinceEpoch();
}

// Nearest-rank percentile of an ascending list: rank = ceil(p*n), index rank-1, clamped to [0,
// n-1]. With 20 times, p 0.95 gives rank 19 and index 18, and p 0.5 gives index 9. An empty list
// gives 0.
double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty())
        return 0;
    const auto rank = std::size_t(std::ceil(p * double(sorted.size())));
    return sorted[std::min(sorted.size() - 1, rank == 0 ? 0 : rank - 1)];
}

// Reads the number of kB on the VmRSS line of Linux's /proc/<pid>/status. It gives 0 when the file
// cannot be opened or has no such line, and the sampler skips a 0 as no sample.
qint64 residentKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

} // namespace

// The times are taken by value and that copy is sorted, so the percentiles and max all read one
// ascending list.
Figures Figures::of(std::vector<double> times, double seconds) {
    std::sort(times.begin(), times.end());
    Figures f;
    f.orders = int(times.size());
    f.seconds = seconds;
    f.p50 = percentile(times, 0.50);
    f.p95 = percentile(times, 0.95);
    f.p99 = percentile(times, 0.99);
    f.max = times.empty() ? 0 : times.back();
    return f;
}

PhaseResult runPhase(const Options& options, const QString& program, const QString& url, int desks,
                     int seconds, int orders, const QString& name) {
    PhaseResult r;
    r.startedAt = now();
    // A phase without seconds gets deadline 0, which desks receive as --deadline-ms 0 and which
    // leaves the stopper unarmed.
    const qint64 deadline = seconds > 0 ? r.startedAt + qint64(seconds) * 1000 : 0;
    // Orders are split rounding up: 10 orders over 3 desks gives 4 each, so up to desks-1 more
    // than asked may be stored.
    const int perDesk = orders > 0 ? (orders + desks - 1) / desks : 0;
    // Sized before any process starts, because the handlers index these by desk.
    r.storedAtByDesk.resize(desks);
    r.firstRss.fill(0, desks);
    r.lastRss.fill(0, desks);
    r.maxRss.fill(0, desks);

    QEventLoop loop;
    std::vector<std::unique_ptr<QProcess>> processes;
    QList<QStringList> errors(desks);
    QList<int> stored(desks, 0);
    // Counts desks not yet finished; the finished handler quits the loop when it reaches 0.
    int running = desks;
    for (int d = 0; d < desks; ++d) {
        auto process = std::make_unique<QProcess>();
        QProcess* p = process.get();
        // Every line goes into the journal, then is tallied by its first field. For a save, field
        // 2 is the status, field 4 the milliseconds and field 5 the moment. A ready line's field 1
        // is its moment.
        const auto readLines = [&r, &stored, p, d] {
            while (p->canReadLine()) {
                const QString line = QString::fromUtf8(p->readLine()).trimmed();
                const QStringList f = line.split(QLatin1Char(' '));
                r.journal.take(line);
                if (f.value(0) == QLatin1String("save")) {
                    if (f.value(2) == QLatin1String("ok")) {
                        // A desk's first saves prepare the statements on its new connection.
                        if (++stored[d] > WarmUpSaves)
                            r.saveTimes.push_back(f.value(4).toDouble());
                        // Every ok save gets a moment, warm-up ones included, so the rate counts
                        // them even though the save times leave them out.
                        r.storedAtByDesk[d].append(f.value(5).toLongLong());
                    } else if (f.value(2) == QLatin1String("unknown")) {
                        ++r.unknownSaves;
                    } else {
                        // Any status other than ok or unknown counts as failed.
                        ++r.failedSaves;
                    }
                } else if (f.value(0) == QLatin1String("act") && f.value(2) == QLatin1String("failed")) {
                    ++r.failedActions;
                } else if (f.value(0) == QLatin1String("ready")) {
                    // Keeps the latest ready moment of any desk, so the rate starts only once
                    // every desk is at work.
                    r.readyAt = qMax(r.readyAt, f.value(1).toLongLong());
                } else if (f.value(0) == QLatin1String("proxy")) {
                    // Each desk reports its own proxy, so the counts are summed over desks.
                    r.statements += f.value(1).toInt();
                    r.cuts += f.value(2).toInt();
                    r.stalls += f.value(3).toInt();
                }
            }
        };
        QObject::connect(p, &QProcess::readyReadStandardOutput, p, readLines);
        QObject::connect(p, &QProcess::readyReadStandardError, p, [p, d, &errors] {
            // The desks' warnings are many under faults; the last few tell why one ended badly.
            for (const QByteArray& line : p->readAllStandardError().split('\n'))
                if (!line.trimmed().isEmpty())
                    errors[d].append(QString::fromUtf8(line.trimmed()));
            // Past 20 lines only the last 5 are kept, bounding memory over a long run. A fault
            // report quotes the last two.
            if (errors[d].size() > 20)
                errors[d] = errors[d].mid(errors[d].size() - 5);
        });
        QObject::connect(
            p, &QProcess::finished, p, [&, p, d, readLines](int code, QProcess::ExitStatus status) {
                // Reads anything still buffered before judging the exit, so a desk's final lines
                // are tallied.
                readLines();
                if (status != QProcess::NormalExit || code != 0)
                    r.deskFaults << QStringLiteral("balcão %1 (%2) terminou com %3: %4")
                                        .arg(d + 1)
                                        .arg(name)
                                        .arg(status == QProcess::NormalExit ? QString::number(code)
                                                                            : QStringLiteral("falha"))
                                        .arg(errors[d].mid(errors[d].size() - 2).join(QLatin1String(" | ")));
                if (--running == 0)
                    loop.quit();
            });
        // Desks are numbered from 1 on their command line.
        p->start(program, deskArguments(options, d + 1, deadline, perDesk));
        processes.push_back(std::move(process));
    }

    // The server as a client of its own sees it: a span without answers is an outage.
    std::unique_ptr<db::Database> watch;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        bool answered = false;
        try {
            if (!watch)
                watch = db::Database::connect(url);
            auto row = watch->query(QStringLiteral("select 1 as n"));
            answered = row.next();
        } catch (const db::Error&) {
        }
        // An outage opens at the first unanswered probe when none is open, and closes at the next
        // answered one. Probes failing at t and t+250 and answering at t+500 give one outage, from
        // t to t+500.
        if (!answered && (r.outages.isEmpty() || r.outages.last().to != 0))
            r.outages.append({now(), 0});
        else if (answered && !r.outages.isEmpty() && r.outages.last().to == 0)
            r.outages.last().to = now();
    });
    // Outage edges are known only to within this 250 ms tick.
    watcher.start(250);

    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        QStringList shown;
        for (int d = 0; d < desks; ++d) {
            const qint64 kb =
                processes[d]->state() == QProcess::Running ? residentKb(processes[d]->processId()) : 0;
            // A stopped desk or an unreadable status is skipped, so firstRss holds the first real
            // sample.
            if (kb == 0)
                continue;
            if (r.firstRss[d] == 0)
                r.firstRss[d] = kb;
            r.lastRss[d] = kb;
            r.maxRss[d] = qMax(r.maxRss[d], kb);
            shown << QStringLiteral("b%1=%2").arg(d + 1).arg(kb);
        }
        if (!shown.isEmpty())
            std::printf("memória (%s, +%llds, kB): %s\n", qPrintable(name), (now() - r.startedAt) / 1000,
                        qPrintable(shown.join(QLatin1Char(' '))));
        std::fflush(stdout);
    });
    // 0 turns memory sampling off.
    if (options.memoryEverySeconds > 0)
        sampler.start(options.memoryEverySeconds * 1000);

    // A desk stuck past its end is stopped: its unfinished save counts as unknown.
    QTimer stopper;
    stopper.setSingleShot(true);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        for (auto& p : processes)
            if (p->state() != QProcess::NotRunning)
                p->kill();
    });
    if (deadline > 0)
        stopper.start(int(deadline - now()) + 120000);

    // With no desks nothing would ever quit the loop, so it is not entered.
    if (running > 0)
        loop.exec();
    watcher.stop();
    sampler.stop();
    r.seconds = double(now() - r.startedAt) / 1000;
    // The rate is counted once every desk is at work, until the end it was given.
    const qint64 end = deadline > 0 ? qMin(deadline, now()) : now();
    int counted = 0;
    for (const QList<qint64>& times : r.storedAtByDesk)
        counted += int(std::count_if(times.cbegin(), times.cend(), [&](qint64 t) { return t >= r.readyAt; }));
    // Stores at or after readyAt per second of that span: 600 stores over 30000 ms gives 20. It is
    // 0 when no desk reported ready or the end is not after readyAt.
    r.perSecond = end > r.readyAt && r.readyAt > 0 ? counted * 1000.0 / double(end - r.readyAt) : 0;
    return r;
}

} // namespace varunda::carga
