// Orders brought onto the panel from the database: the caller's last order composed again,
// and a stored order shown for viewing; the rest of the panel is in orderpanel.cpp.
#include "orderpanel.h"

#include "database.h"
#include "datetime.h"
#include "maskededit.h"
#include "services.h"
#include "session.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace varunda {

// ---- The last order again -----------------------------------------------------------------

void OrderPanel::repete_pedido(std::int32_t numero) {
    const auto& db = session().base_dados;
    if (!db || !aberto())
        return;
    if (!pedido.isEmpty()) {
        Services::messages().information(window_, QStringLiteral("O pedido já tem itens."));
        return;
    }
    QStringList missing;
    QList<std::pair<Money, Product>> lines;
    std::optional<PaymentMethod> lastPayment;
    try {
        OrderStore store(*db);
        if (const auto last = store.order(numero))
            lastPayment = last->pagamento;
        for (const StoredItem& item : store.items(numero)) {
            if (const auto product = store.product(item.cod_pro))
                lines.append({item.qtde, *product});
            else
                missing << item.desc_pro;
        }
    } catch (const db::Error& e) {
        qWarning("Último pedido: %s", qPrintable(e.message()));
        Services::messages().exclamation(window_, QStringLiteral("Não foi possível ler o último pedido."));
        return;
    }
    pedido.setFee(feeValue(tax->text()));
    const RunSettings& settings = session().settings;
    for (const auto& [qtde, product] : lines)
        pedido.insere(quantityText(qtde), product, settings.moeda, settings.cotacao);
    // The customer usually pays the same way; the note depends on the total, so it is asked
    // again.
    if (lastPayment)
        selectPayment(*lastPayment);
    if (!pedido.isEmpty()) {
        insere_item();
        grid1->setCurrentCell(0, 0);
    }
    if (!missing.isEmpty())
        Services::messages().information(
            window_, QStringLiteral("Produto(s) que não existe(m) mais, deixado(s) de fora: %1.")
                         .arg(missing.join(QStringLiteral(", "))));
    qua->setFocus(Qt::OtherFocusReason);
}

// ---- An order brought back ----------------------------------------------------------------

void OrderPanel::mostraPedido(const StoredOrder& stored, const QList<StoredItem>& items) {
    num->setText(QString::number(stored.numero));
    tax->setText(formatAmount(stored.taxa));
    dat_ped->setText(stored.data ? formatDate(*stored.data) : QString());
    hor->setText(stored.hora ? formatTime(*stored.hora) : QString());
    obs->setText(stored.obs);
    // An order stored before payments were kept shows so, as the lists and the closing do.
    selectPayment(stored.pagamento);
    troco_para->setText(stored.troco_para ? formatAmount(*stored.troco_para) : QString());

    zera_grid();
    QList<OrderLine> lines;
    for (const StoredItem& item : items) {
        OrderLine line;
        line.quantidade = item.qtde;
        line.cod_pro = item.cod_pro;
        line.descricao = item.desc_pro;
        line.unitario = item.unitario();
        line.total = item.valor_tot;
        lines.append(line);
    }
    pedido.setLines(lines);
    pedido.setFee(stored.taxa);
    pedido.setNumero(stored.numero);
    linhasPendentes_ = false;
    mostra_linhas();
    mostra_total();

    // Shown for viewing only, until "Novo Pedido".
    Command1->setEnabled(false);
    Command2->setEnabled(false);
    Command3->setEnabled(false);
}

} // namespace varunda
