/*
 * Tests the report window and the request builder behind it. They check how typed dates are
 * validated, which report file, title, record selection and formulas each request yields, and what
 * the window runs after a button click, an option click or Enter. Each test builds a World that
 * points the printing fakes at the forms directory and gives a database, a message log and a
 * viewer that records every title and built report. Helpers fill the orders table for the day's
 * closing and the deliveries report. closingRows and deliveryRows then recompute the expected
 * table from the stored rows, so a report's tableRows can be compared cell by cell. Each `_data`
 * slot fills the rows its namesake reads with QFETCH.
 */
#include "datetime.h"
#include "maskededit.h"
#include "ordercancel.h"
#include "payment.h"
#include "printingtest.h"
#include "reportrequests.h"
#include "reportwindow.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <array>
#include <cmath>
#include <map>

using namespace varunda;
using test::money;
using Report = ReportRequests::Report;

namespace {

// Test world rooted at the forms directory that QFINDTESTDATA finds relative to the test sources.
// missing() rebuilds the exact message a request returns when a form file is absent.
struct World : test::PrintingWorld {
    World() : PrintingWorld(QFINDTESTDATA("../../forms")) {}
    QString missing(const QString& file) const {
        // Uses native separators and QDir::separator so the expected path matches the one the
        // request reports on any platform.
        return QStringLiteral("Arquivo ") + QDir::toNativeSeparators(fakes.directory.path()) +
               QDir::separator() + file + QStringLiteral(" não encontrado.");
    }
};

// Types digits as a user would. Focus comes first so the key events reach the box. Selecting all
// and pressing Home puts the cursor at the mask's start, so the digits fill it from the left past
// the slashes: 01032005 reads back as 01/03/2005.
void typeInto(MaskedEdit* box, const QString& digits) {
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Home);
    QTest::keyClicks(box, digits);
}

// An order as the desk stores it since payments are kept; a null code or note is left null.
// A cancelled one is cancelled as the desk cancels it, with the reason given.
std::int32_t addPaidOrder(World& w, QDate data, const char* pagamento, const char* total, const char* taxa,
                          const char* trocoPara = nullptr, bool cancelado = false,
                          const char* motivo = nullptr) {
    // Every order is inserted for customer 1 at noon with an empty note and as not cancelled.
    // Cancelling happens afterwards through OrderCancel, so a cancelled row ends in the state the
    // desk leaves. Amounts are given as strings with a comma decimal, such as 42,5.
    w.db->exec(QStringLiteral("insert into pedidos (cod_cli, taxa, total, data, hora, obs, cancelado, "
                              "pagamento, troco_para) values (?,?,?,?,?,?,?,?,?)"),
               {1, money(taxa), money(total), data, QTime(12, 0, 0), "", false,
                pagamento ? db::Param(QString::fromLatin1(pagamento)) : db::Param(nullptr),
                trocoPara ? db::Param(money(trocoPara)) : db::Param(nullptr)});
    // The number the database gave the new row. It is used to cancel the order and is returned, so
    // a caller can update the row further.
    const auto numero = std::int32_t(w.db->lastInsertId());
    // Cancelled at 18:00 on the order's own day. A missing reason is passed as an empty text.
    if (cancelado)
        OrderCancel(*w.db).cancela(numero, QString::fromUtf8(motivo ? motivo : ""),
                                   QDateTime(data, QTime(18, 0)));
    // Returned so addClosingOrders can null the cancelled mark of a row it just inserted.
    return numero;
}

// Three days of orders of every method, with and without notes, some cancelled; one note
// below its total, as an older desk could store it.
void addClosingOrders(World& w) {
    // Every order belongs to customer 1, so each cancelled row in closingRows can carry that one
    // customer's name.
    w.addCustomer(1, QStringLiteral("Ana"));
    // The middle day matches the date the window starts with. The days on either side check that
    // the closing leaves other days out.
    const QDate before(2026, 3, 13), day(2026, 3, 14), after(2026, 3, 15);
    addPaidOrder(w, before, "D", "18", "2", "20");
    addPaidOrder(w, before, "C", "40", "5");
    // Cancelled, but on the day before, so it must not appear among the day's cancelled orders.
    addPaidOrder(w, before, "P", "9", "0", nullptr, true, "duplicado");
    addPaidOrder(w, day, "D", "30", "5");
    addPaidOrder(w, day, "D", "42,5", "5", "50");
    // A zero fee, so a method's fee sum can differ from its count of orders.
    addPaidOrder(w, day, "D", "61,9", "0", "100");
    addPaidOrder(w, day, "D", "20", "5", "20");
    // The note given, 40, is below the total of 45: the case the function's header describes.
    addPaidOrder(w, day, "D", "45", "5", "40");
    addPaidOrder(w, day, "C", "25", "0");
    // Cents that do not round evenly, to show how the sums are formatted.
    addPaidOrder(w, day, "C", "33,33", "3,5");
    addPaidOrder(w, day, "P", "80", "5");
    // Stored before cancelling was kept: a null cancelado is an order that stands.
    w.db->exec(QStringLiteral("update pedidos set cancelado = null where numero = ?"),
               {addPaidOrder(w, day, nullptr, "10", "0")});
    // Cancelled orders on the day itself, one each with a long reason, no reason and a non-ASCII
    // reason. They fill the second section: 3 orders, fees 7.00, totals 62.90.
    addPaidOrder(w, day, "D", "20", "5", "50", true, "cliente desistiu, ligou de novo mais tarde");
    addPaidOrder(w, day, "C", "15", "0", nullptr, true);
    addPaidOrder(w, day, "P", "27,9", "2", nullptr, true, "endereço errado");
    // Orders of the following day, one without a payment code, which the day's closing must skip.
    addPaidOrder(w, after, "D", "99", "5", "100");
    addPaidOrder(w, after, nullptr, "12", "0");
}

// The closing's table worked out from the stored orders one by one: the column headings,
// then the orders with a row per method met and a total, then the cancelled ones with a row
// each (number and customer, fee, total, reason) and a total.
QList<QStringList> closingRows(db::Database& db, QDate day) {
    // Running sums for one group: order count, fees, totals and change to carry.
    struct Sums {
        int count = 0;
        Money taxa, total, troco;
    };
    // Formats money with the same pattern the test expects in the report's cells.
    const auto shown = [](Money m) { return m.format(u"###,##0.00"); };
    // Sections: 0 the orders, 1 the cancelled ones; methods in the desk's order, unknown last.
    std::array<std::map<int, Sums>, 2> methods;
    std::array<Sums, 2> totals;
    // Keyed by order number, so the cancelled rows come out in ascending number order.
    std::map<qint64, QStringList> cancelled;
    // Reads every order and filters in C++ rather than SQL, so the expected table does not depend
    // on the report's own selection.
    auto row = db.query(QStringLiteral(
        "select numero, data, cancelado, motivo, pagamento, taxa, total, troco_para from pedidos"));
    while (row.next()) {
        if (row.date(u"data") != day)
            continue;
        // A null cancelled mark counts as a standing order, as value_or(false) makes it.
        const int section = row.boolean(u"cancelado").value_or(false) ? 1 : 0;
        // A cancelled order's cells: number and customer, a blank count, fee, total, a blank
        // change cell and the reason. A null reason becomes an empty cell.
        if (section == 1)
            cancelled[*row.integer(u"numero")] = {QStringLiteral("%1 - Ana").arg(*row.integer(u"numero")),
                                                  QString(),
                                                  shown(*row.money(u"taxa")),
                                                  shown(*row.money(u"total")),
                                                  QString(),
                                                  row.text(u"motivo").value_or(QString())};
        // A null code is passed as an empty text. Whatever method comes back, a nullopt lands in
        // key 99.
        const auto method = paymentFromCode(row.text(u"pagamento").value_or(QString()));
        const Money total = *row.money(u"total");
        // Change is computed only for standing cash orders. Cancelled and non-cash orders add
        // zero.
        const Money change = section == 0 && method == PaymentMethod::Cash
                                 ? changeToCarry(row.money(u"troco_para"), total)
                                 : Money();
        // Each order adds to its method's group and to its section's total, so the method rows
        // always sum to the total row. methods[1] is filled but never printed.
        for (Sums* s : {&methods[section][method ? int(*method) : 99], &totals[section]}) {
            ++s->count;
            s->taxa += *row.money(u"taxa");
            s->total += total;
            s->troco += change;
        }
    }
    // Heading row with the six column names. Every later row with values has six cells to match.
    QList<QStringList> out{
        {"Forma de pagamento / pedido", "Pedidos", "Taxas", "Total", "Troco", "Motivo do cancelamento"}};
    for (int section : {0, 1}) {
        // A single-cell heading row opens each section.
        out << QStringList{section == 0 ? QStringLiteral("Pedidos") : QStringLiteral("Pedidos cancelados")};
        if (section == 0) {
            for (const auto& [key, s] : methods[section]) {
                // Key 99 is turned back into nullopt, so paymentName gives the label for an
                // unknown method.
                const auto method = key == 99 ? std::nullopt : std::optional(PaymentMethod(key));
                const bool cash = method == PaymentMethod::Cash;
                // Only the cash row shows its change. The other methods leave that cell blank.
                out << QStringList{paymentName(method), QString::number(s.count),          shown(s.taxa),
                                   shown(s.total),      cash ? shown(s.troco) : QString(), QString()};
            }
        } else {
            for (const auto& [numero, cells] : cancelled)
                out << cells;
        }
        // The section total. With addClosingOrders on the middle day the standing orders give a
        // count of 9, fees of 28.50 and totals of 347.73.
        const Sums& t = totals[section];
        // The total row shows change only for standing orders. The cancelled section leaves it
        // blank.
        out << QStringList{"Total",
                           QString::number(t.count),
                           shown(t.taxa),
                           shown(t.total),
                           section == 0 ? shown(t.troco) : QString(),
                           QString()};
    }
    return out;
}

// An order in some state of its delivery: stored at data + hora, delivered at entrega (when
// valid); a null state, deliverer, moment or cancelled mark is left null.
void addDeliveredOrder(World& w, QDateTime stored, const char* situacao, int codEnt, QDateTime entrega,
                       const char* total, const char* taxa, std::optional<bool> cancelado = false) {
    // The optional's presence, not its value, picks the stored mark. Any given value stores false
    // and nullopt stores null. A true value is then cancelled below. A deliverer code of 0 and an
    // invalid delivery moment are stored as null.
    w.db->exec(QStringLiteral("insert into pedidos (cod_cli, taxa, total, data, hora, obs, cancelado, "
                              "situacao, cod_ent, entrega) values (?,?,?,?,?,?,?,?,?,?)"),
               {1, money(taxa), money(total), stored.date(), stored.time(), "",
                cancelado ? db::Param(false) : db::Param(nullptr),
                situacao ? db::Param(QString::fromLatin1(situacao)) : db::Param(nullptr),
                codEnt ? db::Param(codEnt) : db::Param(nullptr),
                entrega.isValid() ? db::Param(entrega) : db::Param(nullptr)});
    // Cancelled as the desk cancels it, after it was delivered.
    if (cancelado.value_or(false))
        OrderCancel(*w.db).cancela(std::int32_t(w.db->lastInsertId()), QStringLiteral("devolvido"),
                                   stored.addDays(1));
}

// Shorthand for a local date-time, with seconds defaulting to zero.
QDateTime at(int y, int m, int d, int hh, int mi, int ss = 0) {
    return QDateTime(QDate(y, m, d), QTime(hh, mi, ss));
}

// Deliverers (one inactive, one without orders) and orders in every state around March 2026,
// some delivered past midnight or into the next month, some cancelled, some without a deliverer.
void addDeliveryOrders(World& w) {
    // Every order belongs to customer 1. The deliverers table is filled before the orders that
    // point at it.
    w.addCustomer(1, QStringLiteral("Ana"));
    const struct {
        int codigo;
        const char* nome;
        bool ativo;
    } deliverers[] = {{1, "Bruno", true}, {2, "Ana Paula", true}, {3, "Carla", false}, {4, "Davi", true}};
    for (const auto& d : deliverers)
        w.db->exec(QStringLiteral("insert into entregadores (codigo, nome, ativo) values (?,?,?)"),
                   {d.codigo, QString::fromLatin1(d.nome), d.ativo});
    // Stored at 23:50 and delivered at 00:21:30 on the next day and month: 1890 seconds. It is
    // counted on its stored day, 28/02.
    addDeliveredOrder(w, at(2026, 2, 28, 23, 50), "E", 1, at(2026, 3, 1, 0, 21, 30), "40", "5");
    addDeliveredOrder(w, at(2026, 2, 28, 19, 0), "E", 2, at(2026, 2, 28, 19, 35), "25,5", "3");
    // Delivered 30.5 minutes after it was stored, to an inactive deliverer whose row still
    // appears.
    addDeliveredOrder(w, at(2026, 3, 1, 11, 59, 40), "E", 3, at(2026, 3, 1, 12, 30, 10), "61,9", "0");
    addDeliveredOrder(w, at(2026, 3, 1, 12, 0), "E", 1, at(2026, 3, 1, 12, 25, 40), "18", "2");
    // Delivered with no deliverer, so it falls into the "Sem entregador" row.
    addDeliveredOrder(w, at(2026, 3, 1, 12, 10), "E", 0, at(2026, 3, 1, 13, 10), "30", "4");
    // States other than "E", a cancelled delivery and a null state are all left out of every sum.
    addDeliveredOrder(w, at(2026, 3, 1, 12, 20), "R", 1, {}, "22", "5");
    addDeliveredOrder(w, at(2026, 3, 1, 12, 30), "A", 0, {}, "19", "5");
    addDeliveredOrder(w, at(2026, 3, 1, 12, 40), "E", 2, at(2026, 3, 1, 14, 40), "99", "5", true);
    addDeliveredOrder(w, at(2026, 3, 1, 12, 50), nullptr, 0, {}, "15", "0");
    // Stored on 13/03 and delivered 45.5 minutes later on 14/03. Only ranges that include the 13th
    // count it.
    addDeliveredOrder(w, at(2026, 3, 13, 23, 45), "E", 2, at(2026, 3, 14, 0, 30, 30), "33,33", "3,5");
    // Delivered at 44:59 past the hour: 2699 seconds, which rounds to 45 minutes.
    addDeliveredOrder(w, at(2026, 3, 14, 18, 0), "E", 2, at(2026, 3, 14, 18, 44, 59), "42,5", "5");
    addDeliveredOrder(w, at(2026, 3, 14, 18, 5), "E", 1, at(2026, 3, 14, 18, 20), "12", "0");
    addDeliveredOrder(w, at(2026, 3, 14, 18, 6), "E", 3, at(2026, 3, 14, 18, 50), "80", "5");
    // The only order on 15/03, outside the range the window starts with.
    addDeliveredOrder(w, at(2026, 3, 15, 9, 0), "E", 1, at(2026, 3, 15, 9, 30), "70", "5");
}

// The deliveries' table worked out from the stored orders one by one: the column headings,
// then the deliverers by name (those delivered with none, or with one since removed, last as
// "Sem entregador") and the days in order, each part with its heading and a total.
QList<QStringList> deliveryRows(db::Database& db, QDate first, QDate last) {
    // Sums for one row. timed counts only orders with a delivery moment, so orders without one
    // still add to count, fees and totals but not to the times.
    struct Sums {
        int count = 0, timed = 0;
        Money taxa, total;
        qint64 seconds = 0, longest = 0;
        void add(const Money& t, const Money& tot, std::optional<qint64> secs) {
            ++count;
            taxa += t;
            total += tot;
            if (secs) {
                // The first timed order sets longest outright. Each later one keeps the maximum.
                longest = timed ? std::max(longest, *secs) : *secs;
                seconds += *secs;
                ++timed;
            }
        }
    };
    // Ordered by date, so the per-day part lists the days in calendar order.
    std::map<QDate, Sums> days;
    // Keyed by name, then code: rows sort by name, and two deliverers with the same name stay
    // separate.
    std::map<std::pair<QString, qint64>, Sums> byDeliverer;
    Sums allDays, allDeliverers, noDeliverer;
    // Names are loaded from the whole table, active or not, so an inactive deliverer keeps a named
    // row.
    QMap<qint64, QString> names;
    for (auto e = db.query(QStringLiteral("select codigo, nome from entregadores")); e.next();)
        names.insert(*e.integer(u"codigo"), *e.text(u"nome"));
    auto row = db.query(
        QStringLiteral("select data, hora, situacao, cancelado, cod_ent, entrega, taxa, total from pedidos"));
    while (row.next()) {
        const QDate data = *row.date(u"data");
        // Kept only when the state is "E", the order is not cancelled (a null mark counts as not
        // cancelled) and the stored date lies in the inclusive range. The delivery's own date
        // plays no part.
        if (row.text(u"situacao") != QStringLiteral("E") || row.boolean(u"cancelado").value_or(false) ||
            data < first || data > last)
            continue;
        std::optional<qint64> secs;
        if (const auto entrega = row.dateTime(u"entrega"))
            secs = QDateTime(data, *row.time(u"hora"), Qt::UTC)
                       .secsTo(QDateTime(entrega->date(), entrega->time(), Qt::UTC));
        const Money taxa = *row.money(u"taxa"), total = *row.money(u"total");
        days[data].add(taxa, total, secs);
        allDays.add(taxa, total, secs);
        // A null code, or one missing from the deliverers table, goes to the no-deliverer sums.
        if (const auto cod = row.integer(u"cod_ent"); cod && names.contains(*cod))
            byDeliverer[{names.value(*cod), *cod}].add(taxa, total, secs);
        else
            noDeliverer.add(taxa, total, secs);
        // Every kept order adds to both grand totals, so the two Total rows always agree.
        allDeliverers.add(taxa, total, secs);
    }
    const auto shown = [](Money m) { return m.format(u"###,##0.00"); };
    // Rounds half away from zero: 1890 seconds is 31.5 minutes and shows as 32.
    const auto minutes = [](qint64 secs) { return QString::number(std::llround(double(secs) / 60.0)); };
    // One row: name, count, fees, totals, mean and longest time in whole minutes. Both times are
    // blank when no order in the group was timed.
    const auto line = [&](const QString& name, const Sums& s) {
        return QStringList{name,
                           QString::number(s.count),
                           shown(s.taxa),
                           shown(s.total),
                           s.timed ? QString::number(std::llround(double(s.seconds) / (60.0 * s.timed)))
                                   : QString(),
                           s.timed ? minutes(s.longest) : QString()};
    };
    QList<QStringList> out{{"Entregador / dia", "Pedidos", "Taxas", "Total", "Média (min)", "Maior (min)"}};
    out << QStringList{QStringLiteral("Por entregador")};
    for (const auto& [key, s] : byDeliverer)
        out << line(key.first, s);
    // The no-deliverer row appears only if some order fell into it.
    if (noDeliverer.count)
        out << line(QStringLiteral("Sem entregador"), noDeliverer);
    out << line(QStringLiteral("Total"), allDeliverers);
    out << QStringList{QStringLiteral("Tempo de entrega por dia")};
    for (const auto& [day, s] : days)
        out << line(formatDate(day), s);
    out << line(QStringLiteral("Total"), allDays);
    return out;
}

// An order of the deliveries' agreement table: its state, deliverer (0: none; 9: one removed
// since) and cancelled mark (nullopt: left null, as older desks stored it).
struct DeliverySpec {
    const char* situacao;
    int codEnt;
    // Passed straight to addDeliveredOrder: any value stores false, and true then cancels the
    // order.
    std::optional<bool> cancelado;
    const char* total;
    const char* taxa;
};

} // namespace

// Registers the list type so a QtTest data column can hold it.
Q_DECLARE_METATYPE(QList<DeliverySpec>)

class TestReportWindow : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs each test once per row that its `_data` namesake adds.
    void salesChecks_data();
    void salesChecks();
    void otherReports_data();
    void otherReports();
    void birthdayChecks_data();
    void birthdayChecks();
    void missingFiles_data();
    void missingFiles();
    void windowLayout();
    void optionsEnableDates();
    void salesFromWindow();
    void priceListAfterSales();
    void refusedDateFromWindow();
    void birthdayLabelsFromWindow();
    void closeButtons();
    void enterRunsTheBoxsFrame_data();
    void enterRunsTheBoxsFrame();
    void enterOnAChoiceRunsIt_data();
    void enterOnAChoiceRunsIt();
    void closingChecks_data();
    void closingChecks();
    void closingFromWindow_data();
    void closingFromWindow();
    void refusedClosingDayFromWindow();
    void deliveriesChecks_data();
    void deliveriesChecks();
    void deliveryPartsAgree_data();
    void deliveryPartsAgree();
    void deliveriesFromWindow_data();
    void deliveriesFromWindow();
    void refusedDeliveriesPeriodFromWindow_data();
    void refusedDeliveriesPeriodFromWindow();
};

void TestReportWindow::salesChecks_data() {
    // The typed texts of the two date boxes, then the expected message, the box to focus, the
    // record selection and the formula. The last two are empty when the request is refused.
    QTest::addColumn<QString>("dat1");
    QTest::addColumn<QString>("dat2");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("formula");

    // A valid range becomes an inclusive selection with dates written as #yyyy/mm/dd#, plus one
    // title formula quoting the typed dates.
    QTest::newRow("march") << "01/03/2005"
                           << "31/03/2005"
                           << ""
                           << ""
                           << "{pedidos.data}>=#2005/03/01# and {pedidos.data}<=#2005/03/31#"
                           << "titulo='Pedidos realizados entre 01/03/2005 e 31/03/2005.'";
    QTest::newRow("same day") << "15/03/2005"
                              << "15/03/2005"
                              << ""
                              << ""
                              << "{pedidos.data}>=#2005/03/15# and {pedidos.data}<=#2005/03/15#"
                              << "titulo='Pedidos realizados entre 15/03/2005 e 15/03/2005.'";
    // The text an empty date mask shows. It must be refused like any other invalid date.
    QTest::newRow("blank first") << "  /  /    "
                                 << "31/03/2005"
                                 << "Data inicial inválida."
                                 << "dat1"
                                 << ""
                                 << "";
    // April has no 31st, so the date is refused even though every digit is typed.
    QTest::newRow("impossible first") << "31/04/2005"
                                      << "31/03/2005"
                                      << "Data inicial inválida."
                                      << "dat1"
                                      << ""
                                      << "";
    QTest::newRow("bad last") << "01/03/2005"
                              << "32/03/2005"
                              << "Data final inválida."
                              << "dat2"
                              << ""
                              << "";
    // When both dates are bad, only the first is reported and focused.
    QTest::newRow("both bad") << "99/99/9999"
                              << "  /  /    "
                              << "Data inicial inválida."
                              << "dat1"
                              << ""
                              << "";
    // Two valid dates in the wrong order are refused with the focus on the first box.
    QTest::newRow("reversed") << "02/03/2005"
                              << "01/03/2005"
                              << "Data inicial maior que data final."
                              << "dat1"
                              << ""
                              << "";
}

void TestReportWindow::salesChecks() {
    QFETCH(QString, dat1);
    QFETCH(QString, dat2);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(QString, selection);
    QFETCH(QString, formula);
    // The World must exist before the request, which checks the report file in the forms
    // directory.
    World w;
    const auto o = ReportRequests::relatorio(Report::Vendas, dat1, dat2);
    QCOMPARE(o.message, message);
    QCOMPARE(o.focus, focus);
    // A runnable request comes back exactly when there is no message.
    QCOMPARE(bool(o.run), message.isEmpty());
    if (o.run) {
        QCOMPARE(o.run->file, QStringLiteral("rel_ven.rpt"));
        QCOMPARE(o.run->title, QStringLiteral("Varunda - Relatório de Vendas"));
        QCOMPARE(o.run->selection, selection);
        // The title formula is the only formula.
        QCOMPARE(o.run->formulas, QStringList{formula});
    }
}

void TestReportWindow::otherReports_data() {
    QTest::addColumn<Report>("report");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("selection");
    QTest::newRow("price list") << Report::ListaPrecos << "rel_lis.rpt"
                                << "Varunda - Lista de Preços"
                                << "";
    QTest::newRow("stock") << Report::Estoque << "rel_est.rpt"
                           << "Varunda - Relatório de Estoque"
                           << "{produtos.controle_estoque}=TRUE";
    QTest::newRow("customers") << Report::Clientes << "rel_cli.rpt"
                               << "Varunda - Relatório de Clientes"
                               << "";
}

void TestReportWindow::otherReports() {
    QFETCH(Report, report);
    QFETCH(QString, file);
    QFETCH(QString, title);
    QFETCH(QString, selection);
    World w;
    // The dates do not matter to these reports.
    const auto o = ReportRequests::relatorio(report, QStringLiteral("  /  /    "), QStringLiteral("xx"));
    QVERIFY(o.run);
    QCOMPARE(o.run->file, file);
    QCOMPARE(o.run->title, title);
    QCOMPARE(o.run->selection, selection);
    // No formulas, not even a title.
    QVERIFY(o.run->formulas.isEmpty());
}

void TestReportWindow::birthdayChecks_data() {
    QTest::addColumn<bool>("aniversariantes");
    QTest::addColumn<QString>("dia1");
    QTest::addColumn<QString>("dia2");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("selection");

    // All customers' labels ignore the day boxes, even blank ones, and have no selection.
    QTest::newRow("all") << false << "  /  "
                         << "  /  "
                         << ""
                         << ""
                         << "Varunda - Mala Direta(Todos Clientes)"
                         << "";
    // 29/02 is accepted. The selection places day and month in the year 2000, a leap year, so that
    // day always exists.
    QTest::newRow("leap day") << true << "29/02"
                              << "31/03"
                              << ""
                              << ""
                              << "Varunda - Mala Direta(Aniversariantes)"
                              << "{clientes.data_aniv}>=#2000/02/29# and {clientes.data_aniv}<=#2000/03/31#";
    QTest::newRow("same day") << true << "10/05"
                              << "10/05"
                              << ""
                              << ""
                              << "Varunda - Mala Direta(Aniversariantes)"
                              << "{clientes.data_aniv}>=#2000/05/10# and {clientes.data_aniv}<=#2000/05/10#";
    // A range across the new year is refused rather than wrapped around.
    QTest::newRow("across new year") << true << "20/12"
                                     << "10/01"
                                     << "Dia/mês inicial maior que dia/mês final."
                                     << "dia1"
                                     << ""
                                     << "";
    QTest::newRow("blank first") << true << "  /  "
                                 << "10/01"
                                 << "Dia/mês inicial inválido."
                                 << "dia1"
                                 << ""
                                 << "";
    // February 30th does not exist even in the year 2000.
    QTest::newRow("bad first") << true << "30/02"
                               << "10/03"
                               << "Dia/mês inicial inválido."
                               << "dia1"
                               << ""
                               << "";
    // Month 13 is refused on the second box, which takes the focus.
    QTest::newRow("bad last") << true << "01/01"
                              << "01/13"
                              << "Dia/mês final inválido."
                              << "dia2"
                              << ""
                              << "";
}

void TestReportWindow::birthdayChecks() {
    QFETCH(bool, aniversariantes);
    QFETCH(QString, dia1);
    QFETCH(QString, dia2);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(QString, title);
    QFETCH(QString, selection);
    World w;
    const auto o = ReportRequests::etiquetas(aniversariantes, dia1, dia2);
    QCOMPARE(o.message, message);
    QCOMPARE(o.focus, focus);
    QCOMPARE(bool(o.run), message.isEmpty());
    if (o.run) {
        QCOMPARE(o.run->file, QStringLiteral("mal_cli.rpt"));
        QCOMPARE(o.run->title, title);
        QCOMPARE(o.run->selection, selection);
    }
}

void TestReportWindow::missingFiles_data() {
    // Report choices 0 to 3 map onto the Report enum through the cast in missingFiles.
    QTest::addColumn<int>("choice"); // 0..3 reports, 4 all labels, 5 birthday labels, 6 closing,
                                     // 7 deliveries
    QTest::addColumn<QString>("file");
    QTest::newRow("sales") << 0 << "rel_ven.rpt";
    QTest::newRow("price list") << 1 << "rel_lis.rpt";
    QTest::newRow("stock") << 2 << "rel_est.rpt";
    QTest::newRow("customers") << 3 << "rel_cli.rpt";
    QTest::newRow("all labels") << 4 << "mal_cli.rpt";
    QTest::newRow("birthday labels") << 5 << "mal_cli.rpt";
    QTest::newRow("closing") << 6 << "fechamento.rpt";
    QTest::newRow("deliveries") << 7 << "entregas.rpt";
    // Choice 8, beyond those listed in the column's comment, uses acertos with its own pair of
    // boxes.
    QTest::newRow("settlements") << 8 << "acertos.rpt";
}

void TestReportWindow::missingFiles() {
    QFETCH(int, choice);
    QFETCH(QString, file);
    World w;
    // Removes the form from the fakes' directory. QVERIFY also proves the file was there to begin
    // with.
    QVERIFY(QFile::remove(w.fakes.directory.file(file)));
    // Bad dates too: the file is checked first.
    const auto o =
        choice < 4   ? ReportRequests::relatorio(Report(choice), QStringLiteral("x"), QStringLiteral("y"))
        : choice < 6 ? ReportRequests::etiquetas(choice == 5, QStringLiteral("x"), QStringLiteral("y"))
        : choice < 7 ? ReportRequests::fechamento(QStringLiteral("x"))
        : choice < 8 ? ReportRequests::entregas(QStringLiteral("x"), QStringLiteral("y"))
                     : ReportRequests::acertos(QStringLiteral("x"), QStringLiteral("y"),
                                               QStringLiteral("dat8"), QStringLiteral("dat9"));
    // No run, the missing-file message and no box to focus.
    QVERIFY(!o.run);
    QCOMPARE(o.message, w.missing(file));
    QCOMPARE(o.focus, QString());
}

void TestReportWindow::windowLayout() {
    World w;
    ReportWindow rel;
    // The dialog's object name is what the opener logs in closeButtons.
    QCOMPARE(rel.objectName(), QStringLiteral("rel"));
    QCOMPARE(rel.windowTitle(), QStringLiteral("Relatórios"));
    QCOMPARE(rel.Frame1->title(), QStringLiteral("Relatórios"));
    QCOMPARE(rel.Frame2->title(), QStringLiteral("Mala Direta"));
    QCOMPARE(rel.Option1->text(), QStringLiteral("Vendas entre: "));
    QCOMPARE(rel.Option2->text(), QStringLiteral("Lista de Preços"));
    QCOMPARE(rel.Option3->text(), QStringLiteral("Estoque"));
    QCOMPARE(rel.Option4->text(), QStringLiteral("Clientes"));
    QCOMPARE(rel.Option7->text(), QStringLiteral("Fechamento do dia"));
    QCOMPARE(rel.Label3->text(), QStringLiteral("Data:"));
    QCOMPARE(rel.Option8->text(), QStringLiteral("Entregas por entregador"));
    QCOMPARE(rel.Label4->text(), QStringLiteral("Entre:"));
    QCOMPARE(rel.Label5->text(), QStringLiteral("e"));
    QCOMPARE(rel.Option5->text(), QStringLiteral("Todos Clientes"));
    QCOMPARE(rel.Option6->text(), QStringLiteral("Aniversariantes entre:"));
    QCOMPARE(rel.Command1->text(), QStringLiteral("Gerar &Relatório"));
    QCOMPARE(rel.Command2->text(), QStringLiteral("Fechar"));
    QCOMPARE(rel.Command3->text(), QStringLiteral("Gerar &Etiquetas"));
    QCOMPARE(rel.Command4->text(), QStringLiteral("Fechar"));
    // Each label's buddy is the box its mnemonic sends the focus to.
    QCOMPARE(rel.Label1->buddy(), rel.dat2);
    QCOMPARE(rel.Label2->buddy(), rel.dia2);
    QCOMPARE(rel.Label3->buddy(), rel.dat3);
    QCOMPARE(rel.dat3->mask(), QStringLiteral("##/##/####"));
    QCOMPARE(rel.dat3->objectName(), QStringLiteral("dat3"));
    // The closing and deliveries date boxes start disabled because their options start unticked.
    QVERIFY(!rel.dat3->isEnabled());
    QCOMPARE(rel.Label4->buddy(), rel.dat4);
    QCOMPARE(rel.Label5->buddy(), rel.dat5);
    for (auto* box : {rel.dat4, rel.dat5}) {
        QCOMPARE(box->mask(), QStringLiteral("##/##/####"));
        QVERIFY(!box->isEnabled());
    }
    QCOMPARE(rel.dat4->objectName(), QStringLiteral("dat4"));
    QCOMPARE(rel.dat5->objectName(), QStringLiteral("dat5"));
    QVERIFY(rel.Option1->isChecked());
    QVERIFY(rel.Option5->isChecked());
    QCOMPARE(rel.dat1->mask(), QStringLiteral("##/##/####"));
    QCOMPARE(rel.dia1->mask(), QStringLiteral("##/##"));
    // Start: the month so far, today's birthdays (the fake clock reads 14/03/2026).
    QCOMPARE(rel.dat1->text(), QStringLiteral("01/03/2026"));
    QCOMPARE(rel.dat2->text(), QStringLiteral("14/03/2026"));
    QCOMPARE(rel.dat3->text(), QStringLiteral("14/03/2026"));
    QCOMPARE(rel.dat4->text(), QStringLiteral("01/03/2026"));
    QCOMPARE(rel.dat5->text(), QStringLiteral("14/03/2026"));
    QCOMPARE(rel.dia1->text(), QStringLiteral("14/03"));
    // Every push button must have an object name. Widgets that are not buttons may be unnamed.
    for (auto* c : rel.findChildren<QWidget*>())
        QVERIFY2(!c->objectName().isEmpty() || !qobject_cast<QPushButton*>(c), "unnamed button");
    // Tab order.
    QList<QWidget*> order{rel.Option1, rel.dat1, rel.dat2,     rel.Option2,  rel.Option3, rel.Option4,
                          rel.Option7, rel.dat3, rel.Option8,  rel.dat4,     rel.dat5,    rel.Option12,
                          rel.dat8,    rel.dat9, rel.Command1, rel.Command2, rel.Option5, rel.Option6,
                          rel.dia1,    rel.dia2, rel.Command3, rel.Command4};
    // Follows the focus chain from each widget, skipping those without Tab focus, and expects the
    // next one listed.
    for (int i = 0; i + 1 < order.size(); ++i) {
        QWidget* next = order.at(i)->nextInFocusChain();
        while (!(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        QCOMPARE(next, order.at(i + 1));
    }
}

void TestReportWindow::optionsEnableDates() {
    World w;
    ReportWindow rel;
    rel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rel));
    // Ticking a report without dates disables the sales boxes.
    rel.Option3->click();
    QVERIFY(!rel.dat1->isEnabled());
    QVERIFY(!rel.dat2->isEnabled());
    rel.Option1->click();
    QVERIFY(rel.dat1->isEnabled());
    QVERIFY(rel.dat2->isEnabled());
    // Re-ticking the sales option moves the focus to its first box and selects its whole text.
    // QTRY_COMPARE retries while the event loop delivers the selection.
    QCOMPARE(QApplication::focusWidget(), rel.dat1);
    QTRY_COMPARE(rel.dat1->selectedText(), rel.dat1->text());
    QVERIFY(!rel.dat3->isEnabled());
    // The closing option enables only its own date box, disables the sales boxes and focuses its
    // date.
    rel.Option7->click();
    QVERIFY(!rel.dat1->isEnabled());
    QVERIFY(!rel.dat2->isEnabled());
    QVERIFY(rel.dat3->isEnabled());
    QCOMPARE(QApplication::focusWidget(), rel.dat3);
    QTRY_COMPARE(rel.dat3->selectedText(), rel.dat3->text());
    rel.Option4->click();
    QVERIFY(!rel.dat3->isEnabled());
    // Switching between the closing and sales options leaves the closing box disabled.
    rel.Option7->click();
    rel.Option1->click();
    QVERIFY(!rel.dat3->isEnabled());
    // The deliveries option enables and focuses its pair of boxes and disables the others.
    rel.Option8->click();
    QVERIFY(!rel.dat1->isEnabled());
    QVERIFY(!rel.dat3->isEnabled());
    QVERIFY(rel.dat4->isEnabled());
    QVERIFY(rel.dat5->isEnabled());
    QCOMPARE(QApplication::focusWidget(), rel.dat4);
    QTRY_COMPARE(rel.dat4->selectedText(), rel.dat4->text());
    // Moving to another option, including one without dates, disables the deliveries boxes again.
    rel.Option7->click();
    QVERIFY(!rel.dat4->isEnabled());
    QVERIFY(!rel.dat5->isEnabled());
    rel.Option8->click();
    rel.Option2->click();
    QVERIFY(!rel.dat4->isEnabled());
    QVERIFY(!rel.dat5->isEnabled());
    rel.Option1->click();
    // The birthday option focuses and selects the first day box.
    rel.Option6->click();
    QCOMPARE(QApplication::focusWidget(), rel.dia1);
    QTRY_COMPARE(rel.dia1->selectedText(), rel.dia1->text());
}

void TestReportWindow::salesFromWindow() {
    World w;
    w.addCustomer(1, QStringLiteral("Ana"));
    // Orders on both edges of March count. Those on 28/02 and 01/04 do not, giving 2 orders that
    // total 30.
    w.addOrder(1, QDate(2005, 2, 28), money("1"));
    w.addOrder(1, QDate(2005, 3, 1), money("10"));
    w.addOrder(1, QDate(2005, 3, 31), money("20"));
    w.addOrder(1, QDate(2005, 4, 1), money("1"));
    ReportWindow rel;
    rel.show();
    typeInto(rel.dat1, QStringLiteral("01032005"));
    typeInto(rel.dat2, QStringLiteral("31032005"));
    QCOMPARE(rel.dat1->text(), QStringLiteral("01/03/2005"));
    // Runs the sales report with the typed range, with no message shown.
    rel.Command1->click();
    QCOMPARE(w.fakes.messages.log.size(), 0);
    QCOMPARE(w.viewer.titles, QStringList{QStringLiteral("Varunda - Relatório de Vendas")});
    const BuiltReport& r = w.viewer.shown.first();
    QCOMPARE(r.count, 2);
    QCOMPARE(r.totals.value(QStringLiteral("total")), money("30"));
    // The shown title ends with the title formula's text.
    QVERIFY(r.title.endsWith(QStringLiteral("Pedidos realizados entre 01/03/2005 e 31/03/2005.")));
}

void TestReportWindow::priceListAfterSales() {
    World w;
    w.addProduct(1, QStringLiteral("Pizza"), money("30"), true);
    w.addProduct(2, QStringLiteral("Suco"), money("5"), false);
    ReportWindow rel;
    // Sales runs first on an empty database, then the price list runs from the same window.
    rel.Command1->click();
    rel.Option2->click();
    rel.Command1->click();
    QCOMPARE(w.viewer.titles, (QStringList{"Varunda - Relatório de Vendas", "Varunda - Lista de Preços"}));
    const BuiltReport& r = w.viewer.shown.last();
    QCOMPARE(r.count, 2);
    // The price list has two records, for both products, and its own title.
    QCOMPARE(r.title, QStringLiteral("Lista de Preços"));
    rel.Option3->click();
    rel.Command1->click();
    // The stock report lists only the product added with the flag set to true.
    QCOMPARE(w.viewer.shown.last().records, (QList<QStringList>{{"1", "Pizza", "0"}}));
}

void TestReportWindow::refusedDateFromWindow() {
    World w;
    ReportWindow rel;
    rel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rel));
    // A last date of 28/02/2026 lies before the first date the window starts with.
    typeInto(rel.dat2, QStringLiteral("28022026"));
    rel.Command1->click();
    QCOMPARE(w.fakes.messages.texts(), QStringList{QStringLiteral("Data inicial maior que data final.")});
    // The refusal is shown as information and focuses the first box. Nothing reaches the viewer.
    QCOMPARE(w.fakes.messages.log.first().kind, test::FakeMessages::Kind::Information);
    QCOMPARE(QApplication::focusWidget(), rel.dat1);
    QVERIFY(w.viewer.shown.isEmpty());
}

void TestReportWindow::birthdayLabelsFromWindow() {
    World w;
    // Born 29/02, inside 20/02 to 10/03. The other customer, born 01/06, lies outside.
    w.addCustomer(1, QStringLiteral("Ana"), QStringLiteral("Recife"), QDate(2000, 2, 29));
    w.addCustomer(2, QStringLiteral("Bia"), QStringLiteral("Recife"), QDate(2000, 6, 1));
    ReportWindow rel;
    rel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rel));
    rel.Option6->click();
    typeInto(rel.dia1, QStringLiteral("2002"));
    typeInto(rel.dia2, QStringLiteral("1003"));
    rel.Command3->click();
    QCOMPARE(w.fakes.messages.log.size(), 0);
    QCOMPARE(w.viewer.titles, QStringList{QStringLiteral("Varunda - Mala Direta(Aniversariantes)")});
    QCOMPARE(w.viewer.shown.first().labels.size(), 1);
    QCOMPARE(w.viewer.shown.first().labels.first().first(), QStringLiteral("Ana"));

    // A reversed range across the new year is refused with the focus on the first day box. The
    // viewer still holds only the first run.
    typeInto(rel.dia1, QStringLiteral("2012"));
    typeInto(rel.dia2, QStringLiteral("1001"));
    rel.Command3->click();
    QCOMPARE(w.fakes.messages.lastText(), QStringLiteral("Dia/mês inicial maior que dia/mês final."));
    QCOMPARE(QApplication::focusWidget(), rel.dia1);
    QCOMPARE(w.viewer.shown.size(), 1);

    // All customers' labels ignore the day boxes and include both customers.
    rel.Option5->click();
    rel.Command3->click();
    QCOMPARE(w.viewer.titles.last(), QStringLiteral("Varunda - Mala Direta(Todos Clientes)"));
    QCOMPARE(w.viewer.shown.last().labels.size(), 2);
}

void TestReportWindow::closeButtons() {
    World w;
    // Two rounds, one per close button, each on a fresh window.
    for (int i = 0; i < 2; ++i) {
        ReportWindow rel;
        // Runs while the window is open as a modal: clicking the frame's close button must hide
        // it.
        w.fakes.opener.onOpen = [i](QDialog* d) {
            auto* r = static_cast<ReportWindow*>(d);
            (i == 0 ? r->Command2 : r->Command4)->click();
            QVERIFY(!r->isVisible());
        };
        // Opens through the services opener, which calls onOpen and logs the object name.
        Services::opener().openModal(&rel);
    }
    // Both rounds opened a dialog named "rel".
    QCOMPARE(w.fakes.opener.opened, (QStringList{"rel", "rel"}));
}

void TestReportWindow::enterRunsTheBoxsFrame_data() {
    // The option to tick, the box to press Enter in, and the title expected from that box's frame.
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("title");
    QTest::newRow("sales") << "Option1"
                           << "dat2"
                           << "Varunda - Relatório de Vendas";
    QTest::newRow("deliveries") << "Option8"
                                << "dat5"
                                << "Varunda - Entregas por entregador";
    QTest::newRow("settlements") << "Option12"
                                 << "dat9"
                                 << "Varunda - Acertos de entregadores";
    QTest::newRow("birthdays") << "Option6"
                               << "dia2"
                               << "Varunda - Mala Direta(Aniversariantes)";
    QTest::newRow("year's chart") << "Option10"
                                  << "ano"
                                  << "Varunda - Vendas por Mês";
    QTest::newRow("best sellers") << "Option11"
                                  << "dat7"
                                  << "Varunda - Produtos Mais Vendidos";
}

// Enter in a box runs its own frame's report, labels or chart, whatever ran before.
void TestReportWindow::enterRunsTheBoxsFrame() {
    QFETCH(QString, option);
    QFETCH(QString, box);
    QFETCH(QString, title);
    World w;
    ReportWindow rel;
    rel.show();
    QVERIFY(QTest::qWaitForWindowActive(&rel));
    // Something of another frame first, so its button was the last one used.
    rel.Command3->click();
    // Cleared so only what Enter runs is checked.
    w.viewer.titles.clear();
    rel.findChild<QRadioButton*>(option)->click();
    auto* edit = rel.findChild<MaskedEdit*>(box);
    edit->setFocus();
    // Enter in the box must run its own frame's item, with no message.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(w.fakes.messages.texts(), QStringList());
    QCOMPARE(w.viewer.titles, QStringList{title});
}

void TestReportWindow::enterOnAChoiceRunsIt_data() {
    // Each row names one option and the title its run must show.
    QTest::addColumn<QString>("choice"); // the radio button the focus is on
    QTest::addColumn<QString>("title");
    QTest::newRow("sales") << "Option1"
                           << "Varunda - Relatório de Vendas";
    QTest::newRow("price list") << "Option2"
                                << "Varunda - Lista de Preços";
    QTest::newRow("stock") << "Option3"
                           << "Varunda - Relatório de Estoque";
    QTest::newRow("customers") << "Option4"
                               << "Varunda - Relatório de Clientes";
    QTest::newRow("day's closing") << "Option7"
                                   << "Varunda - Fechamento do dia";
    QTest::newRow("deliveries") << "Option8"
                                << "Varunda - Entregas por entregador";
    QTest::newRow("settlements") << "Option12"
                                 << "Varunda - Acertos de entregadores";
    QTest::newRow("all customers' labels") << "Option5"
                                           << "Varunda - Mala Direta(Todos Clientes)";
    QTest::newRow("birthday labels") << "Option6"
                                     << "Varunda - Mala Direta(Aniversariantes)";
    QTest::newRow("sales by day") << "Option9"
                                  << "Varunda - Vendas por Dia";
    QTest::newRow("sales by month") << "Option10"
                                    << "Varunda - Vendas por Mês";
    QTest::newRow("best sellers") << "Option11"
                                  << "Varunda - Produtos Mais Vendidos";
}

// Enter on a choice runs that choice: the focus arrives on it by Tab, not yet ticked, after
// another frame's button was the last one used.
void TestReportWindow::enterOnAChoiceRunsIt() {
    QFETCH(QString, choice);
    QFETCH(QString, title);
    World w;
    // Born on the window's starting day, so the birthday labels run with the default days without
    // a message.
    w.addCustomer(1, QStringLiteral("Ana"), {}, QDate(1990, 3, 14));
    ReportWindow rel;
    rel.show();
    QVERIFY(QTest::qWaitForWindowActive(&rel));
    // Each frame's first choice is ticked at the start; a chart and the labels ran last.
    rel.Option10->click();
    rel.Command5->click();
    rel.Option6->click();
    rel.Command3->click();
    rel.Option12->click();
    w.viewer.titles.clear();
    auto* option = rel.findChild<QRadioButton*>(choice);
    // The focus arrives with the Tab reason, as a keyboard user brings it.
    option->setFocus(Qt::TabFocusReason);
    QTest::keyClick(option, Qt::Key_Return);
    QCOMPARE(w.fakes.messages.texts(), QStringList());
    QCOMPARE(w.viewer.titles, QStringList{title});
    // Enter also ticks the focused choice.
    QVERIFY(option->isChecked());
}

void TestReportWindow::closingChecks_data() {
    QTest::addColumn<QString>("dia");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("formula");
    // One day becomes an equality selection and a title formula quoting the day.
    QTest::newRow("day") << "05/03/2005"
                         << ""
                         << "{pedidos.data}=#2005/03/05#"
                         << "titulo='Pedidos do dia 05/03/2005.'";
    // 29/02/2028 exists because 2028 is a leap year.
    QTest::newRow("leap day") << "29/02/2028"
                              << ""
                              << "{pedidos.data}=#2028/02/29#"
                              << "titulo='Pedidos do dia 29/02/2028.'";
    QTest::newRow("blank") << "  /  /    "
                           << "Data inválida."
                           << ""
                           << "";
    // A half-typed year is refused like a blank one.
    QTest::newRow("half typed") << "14/03/20  "
                                << "Data inválida."
                                << ""
                                << "";
    // 29/02/2026 does not exist, because 2026 is not a leap year.
    QTest::newRow("no such day") << "29/02/2026"
                                 << "Data inválida."
                                 << ""
                                 << "";
    QTest::newRow("no such month") << "01/13/2026"
                                   << "Data inválida."
                                   << ""
                                   << "";
}

void TestReportWindow::closingChecks() {
    QFETCH(QString, dia);
    QFETCH(QString, message);
    QFETCH(QString, selection);
    QFETCH(QString, formula);
    World w;
    const auto o = ReportRequests::fechamento(dia);
    QCOMPARE(o.message, message);
    // Every refusal focuses the closing date box, and a valid day focuses nothing.
    QCOMPARE(o.focus, message.isEmpty() ? QString() : QStringLiteral("dat3"));
    QCOMPARE(bool(o.run), message.isEmpty());
    if (o.run) {
        QCOMPARE(o.run->file, QStringLiteral("fechamento.rpt"));
        QCOMPARE(o.run->title, QStringLiteral("Varunda - Fechamento do dia"));
        QCOMPARE(o.run->selection, selection);
        QCOMPARE(o.run->formulas, QStringList{formula});
    }
}

void TestReportWindow::closingFromWindow_data() {
    // Each row gives the digits typed into the closing box and the day they stand for.
    QTest::addColumn<QString>("typed"); // digits typed into dat3; empty keeps today's date
    QTest::addColumn<QDate>("day");
    // Untouched, the box keeps the day it starts with, the middle day of addClosingOrders.
    QTest::newRow("today as the window opens") << "" << QDate(2026, 3, 14);
    QTest::newRow("day before") << "13032026" << QDate(2026, 3, 13);
    QTest::newRow("day after") << "15032026" << QDate(2026, 3, 15);
    // A day without orders still yields the headings and zero totals that closingRows builds.
    QTest::newRow("day without orders") << "01032026" << QDate(2026, 3, 1);
}

void TestReportWindow::closingFromWindow() {
    QFETCH(QString, typed);
    QFETCH(QDate, day);
    World w;
    addClosingOrders(w);
    ReportWindow rel;
    rel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rel));
    // Ticks the closing option so its box is enabled before typing.
    rel.Option7->click();
    if (!typed.isEmpty())
        typeInto(rel.dat3, typed);
    rel.Command1->click();
    QCOMPARE(w.fakes.messages.texts(), QStringList());
    QCOMPARE(w.viewer.titles, QStringList{QStringLiteral("Varunda - Fechamento do dia")});
    const BuiltReport& r = w.viewer.shown.first();
    // The title joins the report's name and the title formula's text with a newline.
    QCOMPARE(r.title,
             QStringLiteral("Fechamento do dia\nPedidos do dia ") + formatDate(day) + QStringLiteral("."));
    // The whole table must match the one rebuilt from the stored rows.
    QCOMPARE(r.tableRows, closingRows(*w.db, day));
}

void TestReportWindow::refusedClosingDayFromWindow() {
    World w;
    ReportWindow rel;
    rel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rel));
    rel.Option7->click();
    // April has no 31st. The closing refuses it as information and focuses its date box.
    typeInto(rel.dat3, QStringLiteral("31042026"));
    rel.Command1->click();
    QCOMPARE(w.fakes.messages.texts(), QStringList{QStringLiteral("Data inválida.")});
    QCOMPARE(w.fakes.messages.log.first().kind, test::FakeMessages::Kind::Information);
    QCOMPARE(QApplication::focusWidget(), rel.dat3);
    QVERIFY(w.viewer.shown.isEmpty());
}

void TestReportWindow::deliveriesChecks_data() {
    QTest::addColumn<QString>("dat4");
    QTest::addColumn<QString>("dat5");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("formula");
    // A valid period uses an inclusive range on the stored date and a title formula quoting both
    // days.
    QTest::newRow("month") << "01/03/2005"
                           << "31/03/2005"
                           << ""
                           << ""
                           << "{pedidos.data}>=#2005/03/01# and {pedidos.data}<=#2005/03/31#"
                           << "titulo='Pedidos entregues entre 01/03/2005 e 31/03/2005.'";
    QTest::newRow("one day") << "29/02/2028"
                             << "29/02/2028"
                             << ""
                             << ""
                             << "{pedidos.data}>=#2028/02/29# and {pedidos.data}<=#2028/02/29#"
                             << "titulo='Pedidos entregues entre 29/02/2028 e 29/02/2028.'";
    QTest::newRow("blank first") << "  /  /    "
                                 << "14/03/2026"
                                 << "Data inicial inválida."
                                 << "dat4"
                                 << ""
                                 << "";
    // 29/02/2026 does not exist.
    QTest::newRow("no such first day") << "29/02/2026"
                                       << "14/03/2026"
                                       << "Data inicial inválida."
                                       << "dat4"
                                       << ""
                                       << "";
    // A half-typed last date is reported on the second box.
    QTest::newRow("half typed last") << "01/03/2026"
                                     << "14/03/20  "
                                     << "Data final inválida."
                                     << "dat5"
                                     << ""
                                     << "";
    // When both dates are bad, only the first is reported.
    QTest::newRow("both bad") << "31/04/2026"
                              << "32/04/2026"
                              << "Data inicial inválida."
                              << "dat4"
                              << ""
                              << "";
    // A period in the wrong order is refused with the focus on the first box.
    QTest::newRow("reversed") << "15/03/2026"
                              << "14/03/2026"
                              << "Data inicial maior que data final."
                              << "dat4"
                              << ""
                              << "";
}

void TestReportWindow::deliveriesChecks() {
    QFETCH(QString, dat4);
    QFETCH(QString, dat5);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(QString, selection);
    QFETCH(QString, formula);
    World w;
    const auto o = ReportRequests::entregas(dat4, dat5);
    QCOMPARE(o.message, message);
    QCOMPARE(o.focus, focus);
    QCOMPARE(bool(o.run), message.isEmpty());
    if (o.run) {
        QCOMPARE(o.run->file, QStringLiteral("entregas.rpt"));
        QCOMPARE(o.run->title, QStringLiteral("Varunda - Entregas por entregador"));
        QCOMPARE(o.run->selection, selection);
        QCOMPARE(o.run->formulas, QStringList{formula});
    }
}

void TestReportWindow::deliveryPartsAgree_data() {
    // Each row holds the orders to store and the deliverer names expected in the first part.
    QTest::addColumn<QList<DeliverySpec>>("orders");
    QTest::addColumn<QStringList>("deliverers"); // the rows of the first part, in order

    // Named rows sort by name, and the no-deliverer row comes last.
    QTest::newRow("one delivered with no deliverer") << QList<DeliverySpec>{{"E", 1, false, "40", "5"},
                                                                            {"E", 0, false, "226,5", "7,5"},
                                                                            {"E", 2, false, "30", "4"}}
                                                     << QStringList{"Ana Paula", "Bruno", "Sem entregador"};
    // A null cancelled mark counts, so both orders share the no-deliverer row.
    QTest::newRow("only with no deliverer")
        << QList<DeliverySpec>{{"E", 0, false, "12", "0"}, {"E", 0, std::nullopt, "18,75", "2,5"}}
        << QStringList{"Sem entregador"};
    // Code 9 is not in the deliverers table, so its order joins the no-deliverer row.
    QTest::newRow("deliverer removed since") << QList<DeliverySpec>{{"E", 9, false, "50", "5"},
                                                                    {"E", 0, false, "10", "1"},
                                                                    {"E", 1, false, "20", "2"}}
                                             << QStringList{"Bruno", "Sem entregador"};
    // Cancelled orders drop out with or without a deliverer. Those with a null mark stay.
    QTest::newRow("cancelled left out, null cancelled counted")
        << QList<DeliverySpec>{{"E", 0, true, "99", "5"},
                               {"E", 1, true, "77", "5"},
                               {"E", 1, std::nullopt, "33,33", "3,5"},
                               {"E", 0, std::nullopt, "21", "0"}}
        << QStringList{"Bruno", "Sem entregador"};
    // Only "E" orders count. A null state is left out, and so is a deliverer whose only counted
    // order is not delivered.
    QTest::newRow("waiting and out left out") << QList<DeliverySpec>{{"A", 0, false, "15", "0"},
                                                                     {"R", 2, false, "25", "3"},
                                                                     {nullptr, 0, std::nullopt, "60", "0"},
                                                                     {"E", 2, false, "45", "5"}}
                                              << QStringList{"Ana Paula"};
    // With nothing counted, the first part has no named rows at all.
    QTest::newRow("nothing delivered")
        << QList<DeliverySpec>{{"A", 0, false, "15", "0"}, {"E", 0, true, "9", "0"}} << QStringList{};
}

// Whatever the orders, both parts count the same ones: their totals agree with each other and
// with a scan of the stored orders, and the whole table with the one worked out by hand.
void TestReportWindow::deliveryPartsAgree() {
    QFETCH(QList<DeliverySpec>, orders);
    QFETCH(QStringList, deliverers);
    World w;
    w.addCustomer(1, QStringLiteral("Ana"));
    // Two deliverers only, so codes 0 and 9 in the specs have no name.
    w.db->exec(QStringLiteral("insert into entregadores (codigo, nome, ativo) values (1, 'Bruno', ?), "
                              "(2, 'Ana Paula', ?)"),
               {true, true});
    // Each order is stored 5 minutes after the last. Minutes of 0, 5 and 10 give delivery delays
    // of 600, 2100 and 3600 seconds. The third order, stored at 23:40, is delivered at 00:40 the
    // next day.
    int minute = 0;
    for (const DeliverySpec& o : orders) {
        // Stored late in the evening and some delivered after midnight.
        const QDateTime stored = at(2026, 3, 13, 23, 30 + minute);
        // Only "E" orders get a delivery moment. The others keep a null one.
        addDeliveredOrder(w, stored, o.situacao, o.codEnt,
                          o.situacao && QByteArray(o.situacao) == "E" ? stored.addSecs(600 + 300 * minute)
                                                                      : QDateTime(),
                          o.total, o.taxa, o.cancelado);
        minute += 5;
    }
    // A direct scan of all stored rows, all on 13/03, with the report's filter rules. It is
    // independent of deliveryRows.
    int count = 0;
    Money taxas, totals;
    for (auto r = w.db->query(QStringLiteral("select situacao, cancelado, taxa, total from pedidos"));
         r.next();)
        if (r.text(u"situacao") == QStringLiteral("E") && !r.boolean(u"cancelado").value_or(false)) {
            ++count;
            taxas += *r.money(u"taxa");
            totals += *r.money(u"total");
        }

    // Builds the request for 13/03 alone and runs it, so the viewer records the table.
    const auto request = ReportRequests::entregas(QStringLiteral("13/03/2026"), QStringLiteral("13/03/2026"));
    QVERIFY(request.run);
    QVERIFY(reports::run(*request.run));
    QCOMPARE(w.fakes.messages.texts(), QStringList());
    const QList<QStringList> rows = w.viewer.shown.first().tableRows;
    QCOMPARE(rows, deliveryRows(*w.db, QDate(2026, 3, 13), QDate(2026, 3, 13)));

    // Rows are laid out as the column headings, the "Por entregador" heading, the named rows, the
    // deliverers' Total, then the per-day heading.
    const qsizetype days = rows.indexOf(QStringList{QStringLiteral("Tempo de entrega por dia")});
    QVERIFY(days > 0);
    QStringList names;
    // Names lie between the part's heading and its Total. With nothing delivered the loop runs
    // zero times.
    for (qsizetype i = 2; i < days - 1; ++i)
        names << rows[i].first();
    QCOMPARE(names, deliverers);
    // The row just before the per-day heading is the deliverers' Total, and the last row is the
    // days' Total.
    const QStringList byDeliverer = rows[days - 1], byDay = rows.last();
    const QStringList scanned{QStringLiteral("Total"), QString::number(count), taxas.format(u"###,##0.00"),
                              totals.format(u"###,##0.00")};
    // Only count, fees and totals are compared, since the time columns have no counterpart in the
    // scan.
    QCOMPARE(byDeliverer.mid(0, 4), scanned);
    QCOMPARE(byDay.mid(0, 4), scanned);
}

void TestReportWindow::deliveriesFromWindow_data() {
    // Sixteen digits: the first 8 go to the first box and the rest to the second.
    QTest::addColumn<QString>("typed"); // digits typed into dat4 and dat5; empty keeps the month so far
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::newRow("month so far as the window opens") << "" << QDate(2026, 3, 1) << QDate(2026, 3, 14);
    // Takes in the order delivered past midnight into March, counted on its stored day, 28/02.
    QTest::newRow("across the month's end") << "2802202601032026" << QDate(2026, 2, 28) << QDate(2026, 3, 1);
    QTest::newRow("one day") << "1403202614032026" << QDate(2026, 3, 14) << QDate(2026, 3, 14);
    // Every order except the cancelled one and the non-"E" states.
    QTest::newRow("everything") << "0101202631122026" << QDate(2026, 1, 1) << QDate(2026, 12, 31);
    // No order is stored from 02/03 to 12/03, so only headings and zero totals remain.
    QTest::newRow("nothing delivered") << "0203202612032026" << QDate(2026, 3, 2) << QDate(2026, 3, 12);
}

void TestReportWindow::deliveriesFromWindow() {
    QFETCH(QString, typed);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    World w;
    addDeliveryOrders(w);
    ReportWindow rel;
    rel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rel));
    // Ticks the deliveries option so its boxes are enabled before typing.
    rel.Option8->click();
    if (!typed.isEmpty()) {
        typeInto(rel.dat4, typed.left(8));
        typeInto(rel.dat5, typed.mid(8));
    }
    rel.Command1->click();
    QCOMPARE(w.fakes.messages.texts(), QStringList());
    QCOMPARE(w.viewer.titles, QStringList{QStringLiteral("Varunda - Entregas por entregador")});
    const BuiltReport& r = w.viewer.shown.first();
    // The title joins the report's name and the title formula's text with a newline.
    QCOMPARE(r.title, QStringLiteral("Entregas por entregador\nPedidos entregues entre ") +
                          formatDate(first) + QStringLiteral(" e ") + formatDate(last) + QStringLiteral("."));
    QCOMPARE(r.tableRows, deliveryRows(*w.db, first, last));
}

void TestReportWindow::refusedDeliveriesPeriodFromWindow_data() {
    QTest::addColumn<QString>("typed"); // digits typed into dat4 and dat5
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    // Each row gives the digits for both boxes, the refusal message and the object name of the box
    // that must take the focus.
    QTest::newRow("no such first day") << "3104202630042026"
                                       << "Data inicial inválida."
                                       << "dat4";
    QTest::newRow("no such last day") << "0104202631042026"
                                      << "Data final inválida."
                                      << "dat5";
    QTest::newRow("reversed") << "1503202614032026"
                              << "Data inicial maior que data final."
                              << "dat4";
}

void TestReportWindow::refusedDeliveriesPeriodFromWindow() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    World w;
    addDeliveryOrders(w);
    ReportWindow rel;
    rel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rel));
    rel.Option8->click();
    typeInto(rel.dat4, typed.left(8));
    typeInto(rel.dat5, typed.mid(8));
    rel.Command1->click();
    // Exactly one message, shown as information, and no report.
    QCOMPARE(w.fakes.messages.texts(), QStringList{message});
    QCOMPARE(w.fakes.messages.log.first().kind, test::FakeMessages::Kind::Information);
    // Compared by object name, since the focused box differs by row.
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    QVERIFY(w.viewer.shown.isEmpty());
}

// Builds a QApplication-backed main that runs every private slot.
QTEST_MAIN(TestReportWindow)
#include "tst_reportwindow.moc"
