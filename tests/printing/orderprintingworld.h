#pragma once

#include "printingtest.h"
#include "ticketport.h"

#include <QDate>
#include <QStringList>

// The order printing tests' world: a customer with an earlier order and the order printed,
// the ticket port recording what it is given.
namespace varunda::test {

// A port that records the ticket, or fails.
class FakeTicketPort final : public TicketPort {
public:
    FakeTicketPort() { setTicketPort(this); }
    ~FakeTicketPort() override { setTicketPort(nullptr); }
    QString name() const override { return QStringLiteral("LPT1:"); }
    bool exists() const override { return present; }
    std::optional<QString> write(const QByteArray& bytes) override {
        ++writes;
        if (failure)
            return failure;
        written += bytes;
        return std::nullopt;
    }
    bool present = false;
    std::optional<QString> failure;
    QByteArray written;
    int writes = 0;
};

// After a printing problem the operator is told the order is stored, and under which number.
inline QString afterFailure(std::int32_t numero) {
    return QStringLiteral(
               " O pedido nº %1 está gravado; verifique a impressora e clique em \"Gravar e Imprimir\" "
               "de novo.")
        .arg(numero);
}
inline QString storedNote(std::int32_t numero) {
    return QStringLiteral(" O pedido nº %1 está gravado.").arg(numero);
}

struct OrderPrintingWorld : PrintingWorld {
    FakeTicketPort port;
    std::int32_t numero = 0;

    OrderPrintingWorld() : PrintingWorld(QFINDTESTDATA("../../forms")) {
        addCustomer(1, QStringLiteral("Ana"), QStringLiteral("Recife"));
        // An earlier order, whose lines must not show up in the printout of the new one.
        const auto earlier = addOrder(1, QDate(2026, 3, 13), money("9"));
        addItem(earlier, 9, money("1"), QStringLiteral("Outro"), money("9"));
        numero = addOrder(1, QDate(2026, 3, 14), money("63,5"), false, money("3,5"));
        addItem(numero, 12, money("2"), QStringLiteral("Pizza"), money("45"));
        addItem(numero, 7, money("3"), QStringLiteral("Suco"), money("15"));
        db->exec(QStringLiteral("update pedidos set obs=? where numero=?"), {"Troco para 100", numero});
    }
    int orders() {
        auto q = db->query(QStringLiteral("select count(*) as n from pedidos"));
        q.next();
        return int(*q.integer(u"n"));
    }
    QList<QStringList> printLines() {
        QList<QStringList> out;
        auto q = db->query(
            QStringLiteral("select qtde,codigo,descricao,val_unit,val_total from impressao_pedido"));
        while (q.next())
            out << QStringList{QString::number(*q.integer(u"qtde")), QString::number(*q.integer(u"codigo")),
                               *q.text(u"descricao"), q.money(u"val_unit")->format(u"#0.00"),
                               q.money(u"val_total")->format(u"#0.00")};
        return out;
    }
};

} // namespace varunda::test
