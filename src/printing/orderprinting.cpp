#include "orderprinting.h"

#include "database.h"
#include "datetime.h"
#include "reportengine.h"
#include "services.h"
#include "session.h"
#include "ticket.h"
#include "ticketencoder.h"
#include "ticketport.h"
#include "widgets.h"

namespace varunda {

namespace {

const QString FullTitle = QStringLiteral("Varunda - Pedido(Papel Ofício/A4)");
const QString HalfTitle = QStringLiteral("Varunda - Pedido(Metade Papel A4)");

QString protocolName(TicketProtocol protocol) {
    switch (protocol) {
    case TicketProtocol::Epson:
        return QStringLiteral("ESC/POS Epson");
    case TicketProtocol::Bematech:
        return QStringLiteral("ESC/POS Bematech");
    case TicketProtocol::PlainText:
        break;
    }
    return QStringLiteral("Texto simples");
}

} // namespace

bool OrderPrinting::printerInstalled() {
    return !Services::printers().printers().isEmpty() ||
           ticketPort(session().settings.cupom.cupom_porta).exists();
}

void OrderPrinting::imprime(std::int32_t numero, int option, QWidget* parent) {
    switch (option) {
    case 1:
        if (!printerInstalled()) {
            Services::messages().exclamation(parent, QStringLiteral("Não há impressora instalada."));
            return;
        }
        imprimeCupom(numero, parent);
        return;
    case 2:
        imprimeFormulario(numero, false, parent);
        return;
    case 3:
        imprimeFormulario(numero, true, parent);
        return;
    default:
        return;
    }
}

void OrderPrinting::imprimeCupom(std::int32_t numero, QWidget* parent) {
    auto& messages = Services::messages();
    std::optional<TicketData> ticket;
    try {
        if (auto db = session().base_dados)
            ticket = loadTicket(*db, numero);
    } catch (const db::Error& e) {
        qWarning("ticket of order %d: %s", numero, qPrintable(e.message()));
    }
    if (!ticket) {
        messages.exclamation(
            parent, QStringLiteral("Não foi possível ler o pedido %1 para imprimir o cupom.").arg(numero));
        return;
    }
    const TicketSettings& settings = session().settings.cupom;
    const QByteArray bytes = TicketEncoder(settings).encode(ticketLines(*ticket));
    std::optional<QString> error;
    {
        WaitCursor wait;
        error = ticketPort(settings.cupom_porta, limits_).write(bytes);
    }
    if (error)
        messages.exclamation(parent,
                             *error + QStringLiteral(" O pedido está gravado; verifique a impressora e "
                                                     "clique em \"Gravar e Imprimir\" de novo."));
}

Answer OrderPrinting::imprimeTeste(const TicketSettings& settings) {
    const TicketEncoder encoder(settings);
    TicketPort& port = ticketPort(settings.cupom_porta, limits_);
    const QString portName = port.name();
    const QByteArray bytes = encoder.encode(testTicketLines(protocolName(encoder.protocol()), portName));
    std::optional<QString> error;
    {
        WaitCursor wait;
        error = port.write(bytes);
    }
    if (error)
        return Answer::failed(*error + QStringLiteral(" Verifique a impressora, a porta e o protocolo."));
    return Answer::ok(QStringLiteral("Cupom de teste enviado para %1.").arg(portName));
}

bool OrderPrinting::fillPrintLines(std::int32_t numero) {
    auto db = session().base_dados;
    if (!db)
        return false;
    try {
        db::Transaction tx(*db);
        db->exec(QStringLiteral("delete from impressao_pedido"));
        auto items = db->query(
            QStringLiteral("select cod_pro,qtde,desc_pro,valor_tot from itens_pedido where numero=?"),
            {numero});
        while (items.next()) {
            const Money qtde = items.money(u"qtde").value_or(Money());
            const Money total = items.money(u"valor_tot").value_or(Money());
            db->exec(QStringLiteral("insert into impressao_pedido (qtde,codigo,descricao,val_unit,val_total) "
                                    "values (?,?,?,?,?)"),
                     {qtde.roundedUnits(), items.integer(u"cod_pro"), items.text(u"desc_pro"),
                      total.dividedBy(qtde), total});
        }
        tx.commit();
        return true;
    } catch (const db::Error& e) {
        qWarning("print lines of order %d: %s", numero, qPrintable(e.message()));
        return false;
    }
}

void OrderPrinting::imprimeFormulario(std::int32_t numero, bool halfSheet, QWidget* parent) {
    const int moeda = session().settings.moeda;
    const QString title = halfSheet ? HalfTitle : FullTitle;
    auto& messages = Services::messages();
    if (moeda == 0) {
        const QString file = halfSheet ? QStringLiteral("pedido_metade.rpt") : QStringLiteral("pedido.rpt");
        if (!reports::formExists(file)) {
            messages.information(parent, reports::missingFormMessage(file));
            return;
        }
        reports::run({file, title, QStringLiteral("{pedidos.numero}=") + QString::number(numero), {}},
                     parent);
        return;
    }
    if (moeda != 1)
        return;

    const QString file =
        halfSheet ? QStringLiteral("pedido_metade_dolar.rpt") : QStringLiteral("pedido_dolar.rpt");
    if (!reports::formExists(file)) {
        messages.information(parent, reports::missingFormMessage(file));
        return;
    }
    QStringList formulas;
    try {
        auto db = session().base_dados;
        if (!db)
            throw db::Error(0, QStringLiteral("no database"));
        auto order =
            db->query(QStringLiteral("select nome,endereco,data,hora,obs from pedidos left join clientes "
                                     "on pedidos.cod_cli=clientes.codigo where numero=?"),
                      {numero});
        if (!order.next())
            throw db::Error(0, QStringLiteral("order %1 not found").arg(numero));
        formulas << QStringLiteral("cliente='") + order.text(u"nome").value_or(QString()) + QLatin1Char('\'')
                 << QStringLiteral("endereco='") + order.text(u"endereco").value_or(QString()) +
                        QLatin1Char('\'')
                 << QStringLiteral("data='") + formatDate(order.date(u"data").value_or(QDate())) +
                        QLatin1Char('\'')
                 << QStringLiteral("hora='") + formatTime(order.time(u"hora").value_or(QTime())) +
                        QLatin1Char('\'')
                 << QStringLiteral("obs='") + order.text(u"obs").value_or(QString()) + QLatin1Char('\'');
    } catch (const db::Error& e) {
        qWarning("dollar form of order %d: %s", numero, qPrintable(e.message()));
    }
    if (formulas.isEmpty() || !fillPrintLines(numero)) {
        messages.exclamation(
            parent, QStringLiteral("Não foi possível preparar a impressão do pedido %1.").arg(numero));
        return;
    }
    reports::run({file, title, QString(), formulas}, parent);
}

} // namespace varunda
