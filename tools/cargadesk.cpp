/*
 * Drives one simulated order desk against the program's server during a load run. runDesk builds a
 * Desk that connects, optionally through a FaultProxy that cuts or stalls statements at random. It
 * then loads the catalogue, a sample of callers, the local area code and the active deliverers,
 * and repeats weighted random actions with pauses until its deadline passes or it has stored the
 * requested number of orders. Each outcome is printed as one line on standard output: "save" and
 * "entry" lines are what Journal::take reads for the checks, while "ready", "act" and "proxy"
 * lines report timing, action results and proxy counters. The generator is seeded from the
 * options, so one seed starts a desk off with the same choices.
 */
#include "cargadesk.h"

#include "customerregister.h"
#include "database.h"
#include "datetime.h"
#include "deliveries.h"
#include "faultproxy.h"
#include "order.h"
#include "ordercancel.h"
#include "orderstore.h"
#include "phonenumbers.h"
#include "stockentry.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>
#include <cstdio>
#include <memory>

namespace varunda::carga {

namespace {

qint64 now() {
    return QDateTime::currentMSecsSinceEpoch();
}

void say(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

struct KnownCustomer {
    std::int64_t codigo = 0;
    QString fone;
};

struct CatalogueProduct {
    Product product;
    bool stock = false;
};

class Desk {
public:
    // The action weights are summed once here; pick draws below that total, so the mix must not
    // sum to zero.
    Desk(const Options& options, const QString& url) : options_(options), url_(url), random_(options.seed) {
        for (int a = 0; a < ActionCount; ++a)
            totalWeight_ += options_.mix[a];
    }

    int run() {
        // The proxy is put in front only when cuts or stalls are asked for; the desk then connects
        // to the proxy's url instead of the server's.
        if (options_.cutShare > 0 || options_.stallShare > 0) {
            proxy_ = std::make_unique<FaultProxy>(url_);
            proxy_->faultAtRandom(options_.cutShare / 100, options_.stallShare / 100, options_.maxStallMs,
                                  options_.seed);
        }
        const QString url = proxy_ ? proxy_->url(url_) : url_;
        // The first connection is waited for as any other: the server may be restarting.
        while (!db_) {
            try {
                db_ = db::Database::connect(url);
            } catch (const db::Error&) {
                // Without a deadline over() is never true, so connecting is retried every 250 ms
                // for as long as the server is away. With one, the desk gives up and returns 1.
                if (over())
                    return 1;
                QThread::msleep(250);
            }
        }
        store_ = std::make_unique<OrderStore>(*db_);
        // Loading is retried until there are both products and callers. Past the deadline the desk
        // goes on with what it has, and the action loop then does not run.
        while (!over() && !loaded()) {
            try {
                load();
            } catch (const db::Error&) {
                QThread::msleep(250);
            }
        }
        // Marks in epoch milliseconds when this desk begins acting.
        say(QStringLiteral("ready %1").arg(now()));
        // An orders option of 0 means no limit; otherwise only saves confirmed ok count toward it.
        while (!over() && (options_.orders == 0 || stored_ < options_.orders)) {
            const Action action = pick();
            try {
                act(action);
            } catch (const db::Error&) {
                // A read that failed on the way (the connection cut, the server gone): the
                // operator would try again in a moment.
                say(QStringLiteral("act %1 failed %2").arg(actionName(action)).arg(now()));
                QThread::msleep(100 + random_.bounded(200));
            }
            think();
        }
        // Statements seen, cut and stalled by the proxy over the whole run.
        if (proxy_)
            say(QStringLiteral("proxy %1 %2 %3")
                    .arg(proxy_->statementCount())
                    .arg(proxy_->cutCount())
                    .arg(proxy_->stalledCount()));
        return 0;
    }

private:
    // deadlineMs is an absolute epoch time in milliseconds; zero or less means no deadline.
    bool over() const { return options_.deadlineMs > 0 && now() >= options_.deadlineMs; }
    bool loaded() const { return !products_.isEmpty() && !customers_.isEmpty(); }

    // What the desk's pickers and a day's callers would give it.
    void load() {
        products_.clear();
        auto rows =
            db_->query(QStringLiteral("select codigo, produto, valor, controle_estoque from produtos"));
        while (rows.next())
            products_.append({{rows.integer(u"codigo").value_or(0), rows.text(u"produto").value_or(QString()),
                               rows.money(u"valor").value_or(Money())},
                              rows.boolean(u"controle_estoque").value_or(false)});
        // Codes of stock-controlled products, from which enterStock draws.
        for (const CatalogueProduct& p : products_)
            if (p.stock)
                stockProducts_.append(p.product.codigo);
        customers_.clear();
        // Callers from the whole register, a few thousand, spread by the desk's own dice.
        auto callers = db_->query(QStringLiteral("select codigo, fone from clientes where fone is not null"));
        std::int64_t seen = 0;
        // Reservoir sampling keeps a uniform sample of at most 4000 callers. The first 4000 are
        // kept; after that, the seen-th caller replaces a random slot with chance 4000/seen, so
        // the 5000th gets in with chance 4000/5000. Callers with an empty telephone are neither
        // kept nor counted.
        while (callers.next()) {
            KnownCustomer c{callers.integer(u"codigo").value_or(0),
                            callers.text(u"fone").value_or(QString())};
            if (c.fone.isEmpty())
                continue;
            ++seen;
            if (customers_.size() < 4000)
                customers_.append(c);
            else if (const auto slot = random_.bounded(quint64(seen)); slot < 4000)
                customers_[qsizetype(slot)] = c;
        }
        auto general = db_->query(QStringLiteral("select ddd_local from geral"));
        if (general.next())
            dddLocal_ = general.text(u"ddd_local").value_or(QString());
        // A missing or rejected local area code falls back to "11", which typedNumber and
        // newNumber then use.
        if (!dddValido(dddLocal_))
            dddLocal_ = QStringLiteral("11");
        deliverers_.clear();
        auto people = db_->query(QStringLiteral("select codigo from entregadores where ativo=?"), {true});
        while (people.next())
            deliverers_.append(people.integer(u"codigo").value_or(0));
    }

    Action pick() {
        // The draw walks the weights in order: with a mix of 3, 1, 2, ..., a dice of 0–2 picks
        // action 0, 3 picks action 1 and 4–5 action 2.
        int dice = int(random_.bounded(quint32(totalWeight_)));
        for (int a = 0; a < ActionCount; ++a) {
            if (dice < options_.mix[a])
                return Action(a);
            dice -= options_.mix[a];
        }
        return Action::Order;
    }

    void think() {
        if (options_.thinkMs <= 0)
            return;
        // Half to one and a half times the given pause, so that desks do not march in step.
        const int ms = options_.thinkMs / 2 + int(random_.bounded(quint32(options_.thinkMs) + 1));
        // With thinkMs 1000 the pause lasts 500 to 1500 ms. It is slept in slices of at most 200
        // ms, so a deadline passing mid-pause ends it early.
        QDeadlineTimer until(ms);
        while (!until.hasExpired() && !over())
            QThread::msleep(qMin<qint64>(until.remainingTime(), 200));
    }

    void act(Action action) {
        switch (action) {
        case Action::Order:
            return takeOrder(false);
        case Action::Repeat:
            return takeOrder(true);
        case Action::Entry:
            return enterStock();
        case Action::Customer:
            return editCustomer();
        case Action::Delivery:
            return deliverSome();
        case Action::Cancel:
            return cancelOne();
        }
    }

    void tell(Action action, const Answer& answer) {
        // Any answer neither done nor refused is printed as failed.
        const char* result = answer.done() ? "ok" : answer.refused() ? "refused" : "failed";
        say(QStringLiteral("act %1 %2 %3").arg(actionName(action), QLatin1String(result)).arg(now()));
    }

    // The number as a caller's telephone shows it: as stored, without the local area code, or
    // (for a local number stored without one) with it.
    QString typedNumber(const QString& fone) {
        // Example with local code "11": a stored "11987654321" becomes "987654321" under form 1,
        // and a stored "87654321" becomes "1187654321" under form 2. A form that does not apply
        // leaves the number as stored.
        const int form = int(random_.bounded(3));
        if (form == 1 && fone.size() >= 10 && fone.startsWith(dddLocal_))
            return fone.mid(2);
        if (form == 2 && (fone.size() == 8 || fone.size() == 9))
            return dddLocal_ + fone;
        return fone;
    }

    // Local code, then a 9, then eight digits from 10000000 to 99999999, for example "11" + "9" +
    // "12345678".
    QString newNumber() {
        return dddLocal_ + QLatin1Char('9') +
               QString::number(10000000 + random_.bounded(90000000)).rightJustified(8, QLatin1Char('0'));
    }

    // The call: the number looked up as the desk does, the customer's history and last order
    // read; an unknown caller is registered first.
    std::optional<Customer> answerCall(bool known) {
        // A known caller is drawn even for a new one. This needs customers_ non-empty, which holds
        // because the action loop only runs once callers are loaded.
        const KnownCustomer& c = customers_[qsizetype(random_.bounded(quint64(customers_.size())))];
        const QString typed = known ? typedNumber(c.fone) : newNumber();
        std::optional<Customer> customer = store_->procuraCliente(typed, dddLocal_);
        // A miss registers the caller under the typed number, with a made-up name and address and
        // a blank postal code and birthday. The save is reported as a Customer action, and a
        // customer read back by the code left in record.cod joins the callers pool.
        if (!customer) {
            CustomerRules rules(*db_, dddLocal_);
            CustomerRecord record;
            record.fon = typed;
            record.nom = QStringLiteral("Cliente %1").arg(typed);
            record.ende = QStringLiteral("Rua %1, %2").arg(random_.bounded(500)).arg(random_.bounded(2000));
            record.bai = QStringLiteral("Centro");
            record.cep = CustomerRules::BlankPostalCode;
            record.dia = CustomerRules::BlankBirthday;
            const Answer answer = rules.save(record);
            tell(Action::Customer, answer);
            if (!answer.done())
                return std::nullopt;
            customer = store_->customerByCode(record.cod.toLongLong());
            if (customer)
                customers_.append({customer->codigo, customer->fone});
        }
        if (!customer)
            return std::nullopt;
        // The latest order of the history feeds a Repeat. With no history lastItems_ is emptied,
        // so a previous caller's items are never repeated.
        const QList<HistoryOrder> history = store_->history(customer->codigo);
        if (!history.isEmpty())
            lastItems_ = store_->items(history.last().numero);
        else
            lastItems_.clear();
        return customer;
    }

    void takeOrder(bool repeat) {
        // Most callers are known; one in five is new.
        const auto customer = answerCall(repeat || random_.bounded(5) != 0);
        if (!customer)
            return;
        Order order;
        // A repeat re-reads each product of the last order by code and keeps its quantity,
        // dropping products no longer found. If none remain, or this is not a repeat, the order
        // gets 1 to 6 random lines of 1 to 3 units.
        if (repeat && !lastItems_.isEmpty()) {
            for (const StoredItem& item : lastItems_) {
                if (auto product = store_->product(item.cod_pro))
                    order.insere(quantityText(item.qtde), product, 0, Money());
            }
        }
        if (order.isEmpty()) {
            const int lines = 1 + int(random_.bounded(6));
            for (int i = 0; i < lines; ++i) {
                const auto& picked = products_[qsizetype(random_.bounded(quint64(products_.size())))];
                // Each line read by its code, as the desk reads a typed code.
                const auto product = store_->product(picked.product.codigo);
                order.insere(QString::number(1 + random_.bounded(3)), product, 0, Money());
            }
        }
        if (order.isEmpty())
            return;
        const QDateTime at = QDateTime::currentDateTime();
        // The fee is 0, 2 or 4 units, the time is cut to whole seconds, and payment is cash with
        // no further option.
        const OrderHeader header{
            customer->codigo, Money::fromUnits(random_.bounded(3) * 2),
            at.date(),        QTime(at.time().hour(), at.time().minute(), at.time().second()),
            QString(),        PaymentMethod::Cash,
            std::nullopt};
        // The operator saves again, the same order, until it is stored or the day is over.
        for (int attempt = 0; attempt < 5; ++attempt) {
            // Every attempt sends the same Order, so its chave is the key under which the journal
            // gathers all attempts. numero stays 0 unless the save returned one, and the time
            // taken is printed in milliseconds with three decimals.
            QElapsedTimer clock;
            clock.start();
            QString outcome;
            std::int32_t numero = 0;
            try {
                numero = store_->grava(order, header);
                outcome = QStringLiteral("ok");
            } catch (const SaveUnconfirmed&) {
                outcome = QStringLiteral("unknown");
            } catch (const OrderRefused&) {
                outcome = QStringLiteral("refused");
            } catch (const db::Error&) {
                outcome = QStringLiteral("failed");
            }
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            say(QStringLiteral("save %1 %2 %3 %4 %5")
                    .arg(order.chave(), outcome)
                    .arg(numero)
                    .arg(ms, 0, 'f', 3)
                    .arg(now()));
            // A confirmed order joins mine_, the pool that deliveries and cancellations draw from,
            // which keeps only the latest 50.
            if (outcome == QLatin1String("ok")) {
                ++stored_;
                mine_.append(numero);
                if (mine_.size() > 50)
                    mine_.removeFirst();
                return;
            }
            // Refused is final. Unknown and failed outcomes retry the same order after 100 to 499
            // ms, five attempts in all.
            if (outcome == QLatin1String("refused") || over())
                return;
            QThread::msleep(100 + random_.bounded(400));
        }
    }

    void enterStock() {
        if (stockProducts_.isEmpty())
            return;
        const std::int64_t codigo =
            stockProducts_[qsizetype(random_.bounded(quint64(stockProducts_.size())))];
        StockEntryRules rules(*db_);
        // One key for all attempts of this entry, so the checks can see whether the retries stored
        // it more than once.
        const QString chave = novaChaveDeGravacao();
        const QString quantity = QString::number(1 + random_.bounded(999));
        for (int attempt = 0; attempt < 5; ++attempt) {
            const Answer answer = rules.grava(formatDate(QDate::currentDate()), quantity, codigo, chave);
            // The one failure that does not say nothing was stored.
            const bool unknown = answer.failed() && answer.message.startsWith(QStringLiteral("A conexão"));
            // Only a message opening with "A conexão" is reported as unknown. The loop retries
            // every failed answer, unknown ones included; ok and refused end it at once.
            const char* outcome = answer.done()      ? "ok"
                                  : unknown          ? "unknown"
                                  : answer.refused() ? "refused"
                                                     : "failed";
            say(QStringLiteral("entry %1 %2 %3").arg(chave, QLatin1String(outcome)).arg(now()));
            if (!answer.failed() || over())
                return;
            QThread::msleep(100 + random_.bounded(400));
        }
    }

    void editCustomer() {
        // Only the address changes; the other fields are copied back from the stored record, with
        // a blank postal code and birthday where it has none. A customer no longer found is
        // reported as a refused Customer action.
        const KnownCustomer& c = customers_[qsizetype(random_.bounded(quint64(customers_.size())))];
        CustomerRules rules(*db_, dddLocal_);
        const auto stored = rules.find(c.codigo);
        if (!stored)
            return tell(Action::Customer, Answer::refused(QStringLiteral("cliente excluído")));
        CustomerRecord record;
        record.cod = QString::number(stored->codigo);
        record.fon = stored->fone;
        record.nom = stored->nome;
        record.ende = QStringLiteral("Rua %1, %2").arg(random_.bounded(500)).arg(random_.bounded(2000));
        record.bai = stored->bairro;
        record.cep = stored->cep.value_or(CustomerRules::BlankPostalCode);
        record.cid = stored->cidade.value_or(QString());
        record.dia = stored->data_aniv ? formatDayMonth(*stored->data_aniv) : CustomerRules::BlankBirthday;
        record.comp = stored->complemento;
        tell(Action::Customer, rules.save(record));
    }

    // A few of this desk's orders go out with a deliverer and come back delivered.
    void deliverSome() {
        if (mine_.isEmpty() || deliverers_.isEmpty())
            return;
        // The 1 to 3 oldest of this desk's orders leave mine_ before dispatch, so they are not
        // offered again whatever the answer. Delivery is attempted only after a successful
        // dispatch, and each answer prints its own act line.
        QList<int> picked;
        const int count = 1 + int(random_.bounded(3));
        while (!mine_.isEmpty() && picked.size() < count)
            picked.append(mine_.takeFirst());
        Deliveries deliveries(*db_);
        const std::int64_t who = deliverers_[qsizetype(random_.bounded(quint64(deliverers_.size())))];
        const Answer out = deliveries.dispatch(picked, who, QDateTime::currentDateTime());
        tell(Action::Delivery, out);
        if (out.done())
            tell(Action::Delivery, deliveries.deliver(picked, QDateTime::currentDateTime()));
    }

    void cancelOne() {
        if (mine_.isEmpty())
            return;
        // The newest stored order is cancelled, and it leaves mine_ even if the cancel is refused.
        const std::int32_t numero = mine_.takeLast();
        tell(Action::Cancel, OrderCancel(*db_).cancela(numero, QStringLiteral("cliente desistiu"),
                                                       QDateTime::currentDateTime()));
    }

    // Held by reference: the Options given to runDesk must outlive the desk, which run returns
    // within.
    const Options& options_;
    QString url_;
    QRandomGenerator random_;
    int totalWeight_ = 0;
    std::unique_ptr<FaultProxy> proxy_;
    std::unique_ptr<db::Database> db_;
    std::unique_ptr<OrderStore> store_;
    QList<CatalogueProduct> products_;
    QList<std::int64_t> stockProducts_;
    QList<KnownCustomer> customers_;
    QList<std::int64_t> deliverers_;
    QString dddLocal_;
    QList<StoredItem> lastItems_;
    QList<std::int32_t> mine_; // stored here, not yet delivered or cancelled
    int stored_ = 0;
};

} // namespace

// Returns 0 after a normal end, and 1 when the deadline passed before any connection was made.
int runDesk(const Options& options, const QString& serverUrl) {
    return Desk(options, serverUrl).run();
}

} // namespace varunda::carga
