/*
 * Turns the command line into Options and back again. parseOptions reads name/value pairs, checks
 * each value against its range, then fills in the defaults that depend on other options.
 * deskArguments writes a run's options out as the arguments of one desk process, in the form
 * parseOptions takes, including the hidden --desk and --deadline-ms. actionName supplies the names
 * that --mix is written and read with.
 */
#include "cargaoptions.h"

#include <QHash>

namespace varunda::carga {

QString actionName(Action action) {
    // Indexed by int(action), so the order must match the Action enum, with exactly ActionCount
    // entries.
    static const char* const names[ActionCount] = {"order",    "repeat",   "entry",
                                                   "customer", "delivery", "cancel"};
    return QString::fromLatin1(names[int(action)]);
}

QString usage() {
    return QStringLiteral(
        "uso: varunda-carga --desks N (--seconds S | --orders K) [--cut-share PERCENT]\n"
        "                   [--stall-share PERCENT] [--max-stall-ms MS] [--think-ms MS]\n"
        "                   [--single-seconds S] [--memory-every S] [--seed N]\n"
        "                   [--mix order=70,repeat=10,entry=5,customer=5,delivery=7,cancel=3]\n"
        "Roda N balcões, cada um um processo, contra o servidor de VARUNDA_DB_URL (uma base com os\n"
        "dados de uma loja), e confere ao fim que nenhum pedido se perdeu, dobrou ou mudou.\n"
        "Saída: 0 nada quebrou, 1 alguma verificação falhou, 2 opções inválidas, 3 sem base.\n");
}

// Every option but --help/-h takes the next argument as its value. --help returns at once with
// `help` set, unless an earlier pair has already failed.
std::optional<Options> parseOptions(const QStringList& arguments, QString& error, bool& help) {
    Options o;
    help = false;
    bool givenSeconds = false, givenOrders = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& name = arguments[i];
        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            help = true;
            return std::nullopt;
        }
        // A last name with nothing after it ends here, whether it is known or not.
        if (i + 1 >= arguments.size()) {
            error = QStringLiteral("opção sem valor ou desconhecida: %1").arg(name);
            return std::nullopt;
        }
        const QString value = arguments[++i];
        bool ok = false;
        // The two lambdas write the shared `ok` that the check after the chain reads: true only if
        // the value parses and lies in [low, high].
        const auto whole = [&](long long low, long long high) {
            const long long n = value.toLongLong(&ok);
            ok = ok && n >= low && n <= high;
            return n;
        };
        const auto share = [&] {
            const double d = value.toDouble(&ok);
            ok = ok && d >= 0 && d <= 100;
            return d;
        };
        // --desk and --deadline-ms are the hidden options deskArguments passes. --seed takes any
        // unsigned 64-bit value, with no range check.
        if (name == QLatin1String("--desks"))
            o.desks = int(whole(1, 200));
        else if (name == QLatin1String("--seconds"))
            o.seconds = int(whole(1, 7 * 24 * 3600)), givenSeconds = true;
        else if (name == QLatin1String("--orders"))
            o.orders = int(whole(1, 100000000)), givenOrders = true;
        else if (name == QLatin1String("--cut-share"))
            o.cutShare = share();
        else if (name == QLatin1String("--stall-share"))
            o.stallShare = share();
        else if (name == QLatin1String("--max-stall-ms"))
            o.maxStallMs = int(whole(1, 60000));
        else if (name == QLatin1String("--think-ms"))
            o.thinkMs = int(whole(0, 3600000));
        else if (name == QLatin1String("--single-seconds"))
            o.singleSeconds = int(whole(0, 3600));
        else if (name == QLatin1String("--memory-every"))
            o.memoryEverySeconds = int(whole(0, 3600));
        else if (name == QLatin1String("--seed"))
            o.seed = value.toULongLong(&ok);
        else if (name == QLatin1String("--desk"))
            o.desk = int(whole(1, 200));
        else if (name == QLatin1String("--deadline-ms"))
            o.deadlineMs = whole(0, std::numeric_limits<qint64>::max());
        else if (name == QLatin1String("--mix")) {
            // Actions not named keep weight 0, and a name given twice keeps its last weight:
            // "order=5,cancel=1" gives {5,0,0,0,0,1}. A part that is not name=number, an unknown
            // name or a negative weight rejects the whole option. An empty value leaves every
            // weight 0 and fails the order check.
            QList<int> mix(ActionCount, 0);
            ok = true;
            for (const QString& part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const QStringList pair = part.split(QLatin1Char('='));
                int index = -1;
                for (int a = 0; a < ActionCount; ++a)
                    if (pair.size() == 2 && pair[0].trimmed() == actionName(Action(a)))
                        index = a;
                bool good = false;
                const int weight = pair.size() == 2 ? pair[1].toInt(&good) : 0;
                if (index < 0 || !good || weight < 0) {
                    ok = false;
                    break;
                }
                mix[index] = weight;
            }
            // Without orders there is nothing to measure.
            ok = ok && (mix[int(Action::Order)] > 0 || mix[int(Action::Repeat)] > 0);
            o.mix = mix;
        } else {
            error = QStringLiteral("opção desconhecida: %1").arg(name);
            return std::nullopt;
        }
        if (!ok) {
            error = QStringLiteral("valor inválido para %1: %2").arg(name, value);
            return std::nullopt;
        }
    }
    // A run (desk 0) needs exactly one of --seconds and --orders. A desk process may have neither,
    // since deskArguments never passes --seconds and passes --orders only when it is positive.
    if (o.desk == 0 && givenSeconds == givenOrders) {
        error = QStringLiteral("diga --seconds ou --orders (um dos dois)");
        return std::nullopt;
    }
    // Negative means not given, so it takes the cut share: --cut-share 10 alone also stalls 10%,
    // and the sum of 20 passes the next check.
    if (o.stallShare < 0)
        o.stallShare = o.cutShare;
    if (o.cutShare + o.stallShare > 100) {
        error = QStringLiteral("--cut-share e --stall-share somam mais de 100");
        return std::nullopt;
    }
    // Negative means not given: a fifth of --seconds, bounded to 2..10. So 30 s gives 6, 100 s
    // gives 10 and 5 s gives 2. A run by --orders takes 5.
    if (o.singleSeconds < 0)
        o.singleSeconds = o.seconds > 0 ? qBound(2, o.seconds / 5, 10) : 5;
    return o;
}

// The seed becomes seed*1000+desk (seed 1, desk 3 gives 1003), so each desk draws differently but
// the same seed repeats the run. The mix names every action, zeros included. Desks, single seconds
// and memory interval are not passed on.
QStringList deskArguments(const Options& o, int desk, qint64 deadlineMs, int orders) {
    QStringList mix;
    for (int a = 0; a < ActionCount; ++a)
        mix << actionName(Action(a)) + QLatin1Char('=') + QString::number(o.mix[a]);
    QStringList args{QStringLiteral("--desk"),         QString::number(desk),
                     QStringLiteral("--deadline-ms"),  QString::number(deadlineMs),
                     QStringLiteral("--cut-share"),    QString::number(o.cutShare),
                     QStringLiteral("--stall-share"),  QString::number(o.stallShare),
                     QStringLiteral("--max-stall-ms"), QString::number(o.maxStallMs),
                     QStringLiteral("--think-ms"),     QString::number(o.thinkMs),
                     QStringLiteral("--seed"),         QString::number(o.seed * 1000 + desk),
                     QStringLiteral("--mix"),          mix.join(QLatin1Char(','))};
    // A run by time passes no --orders; its desks work until the deadline.
    if (orders > 0)
        args << QStringLiteral("--orders") << QString::number(orders);
    return args;
}

} // namespace varunda::carga
