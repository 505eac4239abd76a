// The load and fault run: N desks, each a process of its own, store orders and do a desk's
// other work against one PostgreSQL server; at the end every invariant the desks rely on is
// checked. See usage() in cargaoptions.cpp and bench/README.md.

#include "cargachecks.h"
#include "cargadesk.h"
#include "cargaoptions.h"
#include "cargarun.h"
#include "database.h"
#include "delivererregister.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QThread>
#include <cstdio>

using namespace varunda;
using namespace varunda::carga;

namespace {

// Broken means that at least one check failed; BadOptions covers bad arguments and a missing URL;
// NoDatabase covers a server that cannot be reached or read, and a database with no products or
// customers.
enum ExitCode { Unbroken = 0, Broken = 1, BadOptions = 2, NoDatabase = 3 };

void print(const QString& text) {
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    // The flush after each line makes progress visible while the run is still going, even when
    // output is piped.
    std::fflush(stdout);
}

QString ms(double v) {
    return QString::number(v, 'f', 2);
}

// The server may be on its way back: it is waited for a while.
std::unique_ptr<db::Database> connectWaiting(const QString& url, int seconds) {
    // A connection counts only once a query has succeeded on it. Attempts are 500 ms apart, and
    // after the deadline the last error is printed and null is returned; one slow attempt can make
    // the wait run past the deadline.
    const qint64 until = QDateTime::currentMSecsSinceEpoch() + qint64(seconds) * 1000;
    for (;;) {
        try {
            auto db = db::Database::connect(url);
            db->query(QStringLiteral("select 1 as n")).next();
            return db;
        } catch (const db::Error& e) {
            if (QDateTime::currentMSecsSinceEpoch() >= until) {
                std::fprintf(stderr, "varunda-carga: sem conexão com o servidor: %s\n",
                             qPrintable(e.message()));
                return nullptr;
            }
            QThread::msleep(500);
        }
    }
}

std::int64_t count(db::Database& db, const QString& table) {
    auto row = db.query(QStringLiteral("select count(*) as n from %1").arg(table));
    return row.next() ? row.integer(u"n").value_or(0) : 0;
}

// Prints throughput and save latency, then the failure counts, and a third line only when the path
// in between counted statements.
void printFigures(const QString& name, int desks, const PhaseResult& r) {
    const Figures f = Figures::of(r.saveTimes, r.seconds);
    print(QStringLiteral(
              "%1: %2 balcão(ões), %3 pedidos gravados em %4 s, %5 por segundo; gravação: mediana %6 ms, "
              "p95 %7 ms, p99 %8 ms, máximo %9 ms")
              .arg(name)
              .arg(desks)
              .arg(f.orders)
              .arg(r.seconds, 0, 'f', 1)
              .arg(r.perSecond, 0, 'f', 1)
              .arg(ms(f.p50), ms(f.p95), ms(f.p99), ms(f.max)));
    print(QStringLiteral("%1: %2 gravações sem sucesso, %3 sem confirmação, %4 outras ações interrompidas")
              .arg(name)
              .arg(r.failedSaves)
              .arg(r.unknownSaves)
              .arg(r.failedActions));
    if (r.statements > 0)
        print(QStringLiteral("%1: falhas no caminho: %2 comandos, %3 conexões cortadas, %4 comandos retidos")
                  .arg(name)
                  .arg(r.statements)
                  .arg(r.cuts)
                  .arg(r.stalls));
}

// After each return of the server, how long until every desk stored an order again.
double recoverySeconds(const QString& name, const PhaseResult& r) {
    // An outage with to == 0 had no return and is only reported. For each ended outage, every
    // desk's first stored time in its list at or after the return is taken; the slowest desk sets
    // that outage's figure and desks with none are counted apart. For example, returns followed by
    // stores 0.4 s and 2.5 s later give 2.5 s. The result is the worst figure across outages.
    double worst = 0;
    for (const Outage& o : r.outages) {
        if (o.to == 0) {
            print(
                QStringLiteral("%1: o servidor não respondeu desde %2 até o fim")
                    .arg(name, QDateTime::fromMSecsSinceEpoch(o.from).toString(QStringLiteral("hh:mm:ss"))));
            continue;
        }
        double longest = 0;
        int never = 0;
        for (const QList<qint64>& stored : r.storedAtByDesk) {
            const auto next =
                std::find_if(stored.cbegin(), stored.cend(), [&](qint64 t) { return t >= o.to; });
            if (next == stored.cend())
                ++never;
            else
                longest = qMax(longest, double(*next - o.to) / 1000);
        }
        worst = qMax(worst, longest);
        print(QStringLiteral(
                  "%1: servidor fora do ar das %2 às %3 (%4 s); todos os balcões gravando de novo em "
                  "%5 s%6")
                  .arg(name, QDateTime::fromMSecsSinceEpoch(o.from).toString(QStringLiteral("hh:mm:ss")),
                       QDateTime::fromMSecsSinceEpoch(o.to).toString(QStringLiteral("hh:mm:ss")))
                  .arg(double(o.to - o.from) / 1000, 0, 'f', 1)
                  .arg(longest, 0, 'f', 1)
                  .arg(never ? QStringLiteral(" (%1 não gravaram mais até o fim)").arg(never) : QString()));
    }
    return worst;
}

// Flags combine by OR and the number sets are joined, for both the orders and the entries side, so
// an outcome seen in either journal stays in the merged one.
void merge(Journal& into, const Journal& from) {
    using Side = QHash<QString, SaveOutcomes> Journal::*;
    for (const Side side : {&Journal::orders, &Journal::entries}) {
        for (auto it = (from.*side).cbegin(); it != (from.*side).cend(); ++it) {
            SaveOutcomes& o = (into.*side)[it.key()];
            o.ok = o.ok || it->ok;
            o.unknown = o.unknown || it->unknown;
            o.failed = o.failed || it->failed;
            o.numbers.unite(it->numbers);
        }
    }
}

// A deliveries action needs someone to send out.
void ensureDeliverer(db::Database& db) {
    // A deliverer is created only when none is active, so repeated runs do not add more.
    auto row = db.query(QStringLiteral("select count(*) as n from entregadores where ativo=?"), {true});
    if (row.next() && row.integer(u"n").value_or(0) > 0)
        return;
    DelivererRecord record{QStringLiteral("Entregador da carga"), true, std::nullopt};
    DelivererRules(db).save(record);
}

} // namespace

// A positive desk option makes this process one desk, which runs and returns at once; otherwise it
// runs the phases and the checks.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString error;
    bool help = false;
    const auto options = parseOptions(app.arguments().mid(1), error, help);
    if (help) {
        print(usage());
        return Unbroken;
    }
    if (!options) {
        std::fprintf(stderr, "varunda-carga: %s\n%s", qPrintable(error), qPrintable(usage()));
        return BadOptions;
    }
    const QString url = qEnvironmentVariable("VARUNDA_DB_URL");
    if (url.isEmpty()) {
        std::fprintf(stderr, "varunda-carga: VARUNDA_DB_URL não definida\n%s", qPrintable(usage()));
        return BadOptions;
    }
    if (options->desk > 0)
        return runDesk(*options, url);

    // The coordinator's own connection is used only for the baseline before the phases and for the
    // checks after them.
    auto db = connectWaiting(url, 30);
    if (!db)
        return NoDatabase;
    Baseline before;
    try {
        if (count(*db, QStringLiteral("produtos")) == 0 || count(*db, QStringLiteral("clientes")) == 0) {
            std::fprintf(stderr,
                         "varunda-carga: a base não tem produtos ou clientes: encha-a antes (varunda-seed "
                         "e varunda --copy-to)\n");
            return NoDatabase;
        }
        if (options->mix[int(Action::Delivery)] > 0)
            ensureDeliverer(*db);
        // The baseline is taken before any desk runs, so the checks compare against the state the
        // desks started from.
        before = readBaseline(*db);
    } catch (const db::Error& e) {
        std::fprintf(stderr, "varunda-carga: %s\n", qPrintable(e.message()));
        return NoDatabase;
    }
    // Closing here means that the coordinator holds no connection while the desks run.
    db.reset();

    print(QStringLiteral(
              "varunda-carga: %1 balcões, %2, cortes em %3% e retenções em %4% dos comandos, pausa %5 ms")
              .arg(options->desks)
              .arg(options->seconds > 0 ? QStringLiteral("%1 s").arg(options->seconds)
                                        : QStringLiteral("%1 pedidos").arg(options->orders))
              .arg(options->cutShare)
              .arg(options->stallShare)
              .arg(options->thinkMs));
    // This program's own path is passed to runPhase together with the URL.
    const QString program = QCoreApplication::applicationFilePath();
    const PhaseResult together = runPhase(*options, program, url, options->desks, options->seconds,
                                          options->orders, QStringLiteral("juntos"));
    printFigures(QStringLiteral("juntos"), options->desks, together);
    // One desk alone afterwards, on the same database and server as warm as the desks left
    // them: the yardstick of the desks' figures.
    PhaseResult single;
    // When the single-desk phase is skipped, single stays empty and adds nothing to the journal,
    // the recovery figure or the totals.
    if (options->singleSeconds > 0) {
        single = runPhase(*options, program, url, 1, options->singleSeconds, 0, QStringLiteral("sozinho"));
        printFigures(QStringLiteral("sozinho"), 1, single);
    }
    const double recovery = qMax(recoverySeconds(QStringLiteral("sozinho"), single),
                                 recoverySeconds(QStringLiteral("juntos"), together));
    qint64 growth = 0;
    // A desk whose first memory sample is 0 has no figures and is left out; growth is the largest
    // rise from first to last sample among the others.
    for (int d = 0; d < together.firstRss.size(); ++d) {
        if (together.firstRss[d] == 0)
            continue;
        print(
            QStringLiteral("memória do balcão %1 (VmRSS): primeira amostra %2 kB, última %3 kB, máxima %4 kB")
                .arg(d + 1)
                .arg(together.firstRss[d])
                .arg(together.lastRss[d])
                .arg(together.maxRss[d]));
        growth = qMax(growth, together.lastRss[d] - together.firstRss[d]);
    }

    // Both phases' journals are checked together against the one baseline.
    Journal journal = single.journal;
    merge(journal, together.journal);
    // The longer wait allows for a server that may still be coming back from the faults.
    db = connectWaiting(url, 60);
    if (!db)
        return NoDatabase;
    QList<Check> checks;
    try {
        checks = checkInvariants(*db, before, journal);
    } catch (const db::Error& e) {
        std::fprintf(stderr, "varunda-carga: as verificações não puderam ser feitas: %s\n",
                     qPrintable(e.message()));
        return NoDatabase;
    }
    // Desks that did not reach their end become one more check, so they also count towards Broken.
    const QStringList faults = single.deskFaults + together.deskFaults;
    checks << Check{QStringLiteral("todos os balcões chegaram ao fim"), faults.isEmpty(),
                    faults.isEmpty() ? QStringLiteral("sim") : faults.join(QStringLiteral("; "))};
    int broken = 0;
    for (const Check& c : checks) {
        print(QStringLiteral("verificação [%1] %2: %3")
                  .arg(c.ok ? QStringLiteral("ok") : QStringLiteral("QUEBROU"), c.what, c.found));
        broken += c.ok ? 0 : 1;
    }

    // A closing single line of key=value pairs repeats the main figures of both phases.
    const Figures f = Figures::of(together.saveTimes, together.seconds);
    const Figures alone = Figures::of(single.saveTimes, single.seconds);
    print(QStringLiteral(
              "desks=%1 orders=%2 per_second=%3 p50_ms=%4 p95_ms=%5 p99_ms=%6 max_ms=%7 single_p50_ms=%8 "
              "broken=%9 single_orders=%10 failed=%11 unknown=%12 cuts=%13 recovery_s=%14 "
              "rss_growth_kb=%15")
              .arg(options->desks)
              .arg(f.orders)
              .arg(together.perSecond, 0, 'f', 1)
              .arg(ms(f.p50), ms(f.p95), ms(f.p99), ms(f.max), ms(alone.p50))
              .arg(broken)
              .arg(alone.orders)
              .arg(single.failedSaves + together.failedSaves)
              .arg(single.unknownSaves + together.unknownSaves)
              .arg(single.cuts + together.cuts)
              .arg(recovery, 0, 'f', 1)
              .arg(growth));
    // Any failed check, including the one on desks reaching their end, gives Broken.
    return broken > 0 ? Broken : Unbroken;
}
