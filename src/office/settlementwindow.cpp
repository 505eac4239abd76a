#include "settlementwindow.h"

#include "database.h"
#include "datetime.h"
#include "maskededit.h"
#include "reportrequests.h"
#include "services.h"
#include "session.h"
#include "widgets.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace varunda {

namespace {

QDateTime clockNow() {
    return Services::clock().moment();
}

QString amount(Money m) {
    return formatAmount(m);
}

QString orders(int n) {
    return n == 1 ? QStringLiteral("1 pedido") : QStringLiteral("%1 pedidos").arg(formatCount(n));
}

QLineEdit* sumField(const char* name, QWidget* parent) {
    auto* field = named<QLineEdit>(name, parent);
    field->setAlignment(Qt::AlignRight);
    makeDisplay(field);
    return field;
}

const QString NoDatabase = QStringLiteral("O banco de dados não está aberto.");
const QString ReadFailed = QStringLiteral("Não foi possível ler os pedidos do entregador.");

} // namespace

SettlementWindow::SettlementWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("acerto_ent"));
    setWindowTitle(QStringLiteral("Acerto de Entregadores"));

    entregadores = named<QListWidget>("entregadores", this);
    entregadores->setMinimumWidth(charsWide(entregadores, 24));
    ver = named<QComboBox>("ver", this);
    pedidos = named<QTableWidget>("pedidos", 0, int(Columns), this);
    homeEndReachRows(pedidos);
    pedidos->setHorizontalHeaderLabels({QStringLiteral("Pedido"), QStringLiteral("Data"),
                                        QStringLiteral("Cliente"), QStringLiteral("Pagamento"),
                                        QStringLiteral("Total"), QStringLiteral("Taxa"),
                                        QStringLiteral("Troco")});
    pedidos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pedidos->setSelectionBehavior(QAbstractItemView::SelectRows);
    pedidos->setTabKeyNavigation(false);
    pedidos->verticalHeader()->hide();
    pedidos->verticalHeader()->setDefaultSectionSize(pedidos->fontMetrics().height() + 8);
    pedidos->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    pedidos->horizontalHeader()->setSectionResizeMode(Cliente, QHeaderView::Stretch);
    situacao = named<QLabel>("situacao", this);

    auto* resumo = named<QGroupBox>("resumo", QStringLiteral("Resumo"), this);
    dinheiro = sumField("dinheiro", resumo);
    troco = sumField("troco", resumo);
    cartao = sumField("cartao", resumo);
    pix = sumField("pix", resumo);
    naoInformado = sumField("naoInformado", resumo);
    taxas = sumField("taxas", resumo);
    total = sumField("total", resumo);
    auto* sums = new QGridLayout(resumo);
    const std::pair<const char*, QLineEdit*> rows[] = {{"Dinheiro a entregar:", dinheiro},
                                                       {"Troco levado:", troco},
                                                       {"Cartão (nada a entregar):", cartao},
                                                       {"PIX (nada a entregar):", pix},
                                                       {"Forma não informada (a conferir):", naoInformado},
                                                       {"Taxas de entrega:", taxas},
                                                       {"Total dos pedidos:", total}};
    int row = 0;
    for (const auto& [text, field] : rows) {
        field->setMinimumWidth(charsWide(field, 22));
        sums->addWidget(buddyLabel(QString::fromUtf8(text), field, resumo), row, 0);
        sums->addWidget(field, row, 1);
        ++row;
    }
    sums->setColumnStretch(2, 1);

    dat1 = named<MaskedEdit>("dat1", QStringLiteral("##/##/####"), QLatin1Char(' '), this);
    dat2 = named<MaskedEdit>("dat2", QStringLiteral("##/##/####"), QLatin1Char(' '), this);
    acertar = named<QPushButton>("acertar", QStringLiteral("&Acertar"), this);
    imprimir = named<QPushButton>("imprimir", QStringLiteral("&Imprimir"), this);
    relatorio = named<QPushButton>("relatorio", QStringLiteral("&Relatório"), this);
    fechar = named<QPushButton>("fechar", QStringLiteral("&Fechar"), this);
    // Enter in the list or a box must never settle: only a focused button takes it.
    for (QPushButton* b : {acertar, imprimir, relatorio, fechar})
        b->setAutoDefault(false);

    auto* left = new QVBoxLayout;
    left->addWidget(buddyLabel(QStringLiteral("&Entregador:"), entregadores, this));
    left->addWidget(entregadores, 1);
    auto* right = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    top->addWidget(buddyLabel(QStringLiteral("&Ver:"), ver, this));
    top->addWidget(ver, 1);
    right->addLayout(top);
    right->addWidget(buddyLabel(QStringLiteral("Pe&didos:"), pedidos, this));
    right->addWidget(pedidos, 1);
    right->addWidget(situacao);
    right->addWidget(resumo);
    auto* body = new QHBoxLayout;
    body->addLayout(left);
    body->addLayout(right, 1);

    auto* foot = new QHBoxLayout;
    foot->addWidget(buddyLabel(QStringLiteral("Acerto&s de:"), dat1, this));
    foot->addWidget(dat1);
    foot->addWidget(buddyLabel(QStringLiteral("até"), dat2, this));
    foot->addWidget(dat2);
    foot->addWidget(relatorio);
    foot->addStretch(1);
    foot->addWidget(acertar);
    foot->addWidget(imprimir);
    foot->addWidget(fechar);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(foot);

    QWidget::setTabOrder(entregadores, ver);
    QWidget::setTabOrder(ver, pedidos);
    QWidget::setTabOrder(pedidos, acertar);
    QWidget::setTabOrder(acertar, imprimir);
    QWidget::setTabOrder(imprimir, dat1);
    QWidget::setTabOrder(dat1, dat2);
    QWidget::setTabOrder(dat2, relatorio);
    QWidget::setTabOrder(relatorio, fechar);

    // The report's period: the month so far.
    const QDate today = Services::clock().today();
    dat1->setText(formatDate(QDate(today.year(), today.month(), 1)));
    dat2->setText(formatDate(today));

    connect(entregadores, &QListWidget::currentRowChanged, this, [this] { leAcertos(); });
    // Enter on a deliverer goes on to settling up, or to the list when there is nothing to settle.
    connect(entregadores, &QListWidget::itemActivated, this, [this] {
        if (acertar->isEnabled())
            acertar->setFocus();
        else
            pedidos->setFocus();
    });
    connect(ver, &QComboBox::currentIndexChanged, this, [this] { mostra(); });
    connect(acertar, &QPushButton::clicked, this, &SettlementWindow::acertar_click);
    connect(imprimir, &QPushButton::clicked, this, &SettlementWindow::imprimir_click);
    connect(relatorio, &QPushButton::clicked, this, &SettlementWindow::relatorio_click);
    // Enter in the period runs its report.
    connect(dat1, &QLineEdit::returnPressed, this, &SettlementWindow::relatorio_click);
    connect(dat2, &QLineEdit::returnPressed, this, &SettlementWindow::relatorio_click);
    connect(fechar, &QPushButton::clicked, this, &QDialog::reject);

    resize(960, 600);
    leEntregadores();
    entregadores->setFocus();
}

std::int64_t SettlementWindow::codigo() const {
    const QListWidgetItem* item = entregadores->currentItem();
    return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

std::optional<QDateTime> SettlementWindow::acertoMostrado() const {
    const QVariant data = ver->currentData();
    if (!data.isValid() || data.isNull())
        return std::nullopt;
    return data.toDateTime();
}

void SettlementWindow::leEntregadores(std::int64_t keep) {
    QList<SettlementDeliverer> list;
    if (const auto& db = session().base_dados) {
        try {
            list = Settlement(*db).deliverers();
        } catch (const db::Error& e) {
            present(this, Answer::failed(ReadFailed, e.message()));
        }
    }
    {
        const QSignalBlocker block(entregadores);
        entregadores->clear();
        int current = list.isEmpty() ? -1 : 0;
        for (const auto& d : list) {
            QString text = d.nome;
            if (!d.ativo)
                text += QStringLiteral(" (inativo)");
            if (d.pendentes > 0)
                text += QStringLiteral(" — %1 em aberto").arg(d.pendentes);
            auto* item = new QListWidgetItem(text, entregadores);
            item->setData(Qt::UserRole, qlonglong(d.codigo));
            item->setData(Qt::UserRole + 1, d.nome);
            if (d.codigo == keep)
                current = entregadores->count() - 1;
        }
        entregadores->setCurrentRow(current);
    }
    leAcertos();
}

void SettlementWindow::leAcertos(const std::optional<QDateTime>& show) {
    QList<PastSettlement> past;
    const std::int64_t cod = codigo();
    if (const auto& db = session().base_dados; db && cod != 0) {
        try {
            past = Settlement(*db).history(cod);
        } catch (const db::Error& e) {
            present(this, Answer::failed(ReadFailed, e.message()));
        }
    }
    {
        const QSignalBlocker block(ver);
        ver->clear();
        ver->addItem(QStringLiteral("Pedidos em aberto (não acertados)"), QVariant());
        for (const auto& p : past) {
            ver->addItem(QStringLiteral("Acerto de %1 — %2").arg(formatMoment(p.momento), orders(p.pedidos)),
                         p.momento);
            if (show && p.momento == *show)
                ver->setCurrentIndex(ver->count() - 1);
        }
    }
    ver->setEnabled(cod != 0);
    mostra();
}

void SettlementWindow::mostra() {
    list_.clear();
    const std::int64_t cod = codigo();
    const auto momento = acertoMostrado();
    if (const auto& db = session().base_dados; db && cod != 0) {
        try {
            Settlement s(*db);
            list_ = momento ? s.settled(cod, *momento) : s.pending(cod);
        } catch (const db::Error& e) {
            present(this, Answer::failed(ReadFailed, e.message()));
        }
    }
    sums_ = SettlementSums::of(list_);

    pedidos->setRowCount(int(list_.size()));
    for (int r = 0; r < list_.size(); ++r) {
        const SettlementOrder& o = list_[r];
        const QStringList texts{QString::number(o.numero),
                                formatDate(o.data) + QLatin1Char(' ') +
                                    o.hora.toString(QStringLiteral("HH:mm")),
                                o.cliente,
                                paymentName(o.pagamento),
                                amount(o.total),
                                amount(o.taxa),
                                o.troco.isZero() ? QString() : amount(o.troco)};
        for (int c = 0; c < Columns; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            if (c == Numero || c >= Total)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            pedidos->setItem(r, c, item);
        }
    }
    if (!list_.isEmpty())
        pedidos->setCurrentCell(0, 0);

    dinheiro->setText(amount(sums_.dinheiro) + QStringLiteral("  (%1)").arg(orders(sums_.dinheiroPedidos)));
    troco->setText(amount(sums_.troco));
    cartao->setText(amount(sums_.cartao) + QStringLiteral("  (%1)").arg(orders(sums_.cartaoPedidos)));
    pix->setText(amount(sums_.pix) + QStringLiteral("  (%1)").arg(orders(sums_.pixPedidos)));
    naoInformado->setText(amount(sums_.naoInformado) +
                          QStringLiteral("  (%1)").arg(orders(sums_.naoInformadoPedidos)));
    taxas->setText(amount(sums_.taxas));
    total->setText(amount(sums_.total) + QStringLiteral("  (%1)").arg(orders(sums_.pedidos)));

    if (cod == 0)
        situacao->setText(QStringLiteral("Nenhum entregador cadastrado."));
    else if (momento)
        situacao->setText(
            QStringLiteral("Acerto feito em %1: %2.").arg(formatMoment(*momento), orders(sums_.pedidos)));
    else if (list_.isEmpty())
        situacao->setText(QStringLiteral("Nada em aberto: todos os pedidos entregues já foram acertados."));
    else
        situacao->setText(
            sums_.pedidos == 1
                ? QStringLiteral("1 pedido entregue ainda sem acerto.")
                : QStringLiteral("%1 pedidos entregues ainda sem acerto.").arg(formatCount(sums_.pedidos)));
    acertar->setEnabled(!momento && !list_.isEmpty());
    imprimir->setEnabled(!list_.isEmpty());
}

void SettlementWindow::acertar_click() {
    const auto& db = session().base_dados;
    if (!db) {
        present(this, Answer::refused(NoDatabase));
        return;
    }
    if (!session().rights.etg.value_or(false)) {
        present(this, Answer::refused(QStringLiteral("Sem permissão para acertar com os entregadores.")));
        return;
    }
    const std::int64_t cod = codigo();
    if (cod == 0 || acertoMostrado() || list_.isEmpty())
        return;
    const QString nome = entregadores->currentItem()->data(Qt::UserRole + 1).toString();
    const QString question =
        QStringLiteral("Acertar %1 de %2?\n\nDinheiro a entregar: %3\nTroco levado: %4\n"
                       "Cartão: %5\nPIX: %6\nTaxas de entrega: %7")
            .arg(orders(sums_.pedidos), nome, amount(sums_.dinheiro), amount(sums_.troco),
                 amount(sums_.cartao), amount(sums_.pix), amount(sums_.taxas));
    if (!Services::messages().destructiveQuestion(this, question))
        return;
    QList<std::int32_t> numeros;
    for (const auto& o : list_)
        numeros << o.numero;
    const Settlement::Result result = Settlement(*db).settle(cod, numeros, clockNow());
    present(this, result);
    // Settled or not, the list shows what is stored now: the settling up just done, or what
    // is still open after another desk's.
    leEntregadores(cod);
    if (result.done() && result.momento) {
        leAcertos(result.momento);
        imprimir->setFocus();
    }
}

void SettlementWindow::imprimir_click() {
    const std::int64_t cod = codigo();
    if (cod == 0)
        return;
    const auto momento = acertoMostrado();
    // The open orders are printed as they are stored now: the list is read again first, so
    // that the paper and the window agree.
    if (!momento)
        mostra();
    if (list_.isEmpty()) {
        present(this, Answer::refused(QStringLiteral("Não há pedidos para imprimir.")));
        return;
    }
    const auto request = ReportRequests::acerto(cod, momento, clockNow());
    if (present(this, request))
        reports::run(*request.run, this);
}

void SettlementWindow::relatorio_click() {
    const auto request =
        ReportRequests::acertos(dat1->text(), dat2->text(), QStringLiteral("dat1"), QStringLiteral("dat2"));
    if (present(this, request))
        reports::run(*request.run, this);
}

void SettlementOpener::openSettlement() {
    SettlementWindow acerto_ent(parent_);
    Services::opener().openModal(&acerto_ent);
}

} // namespace varunda
