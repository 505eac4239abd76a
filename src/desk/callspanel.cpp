#include "callspanel.h"

#include "callerid.h"
#include "database.h"
#include "orderstore.h"
#include "services.h"
#include "session.h"
#include "widgets.h"

#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace varunda {

CallsPanel::CallsPanel(QWidget* window) : QObject(window) {
    // A few rows are enough, calls are taken as they come.
    Frame4 = named<QGroupBox>("Frame4", QStringLiteral("Chamadas (F3 atende)"), window);
    chamadas = named<QListWidget>("chamadas", Frame4);
    chamadas->setFixedHeight(3 * (chamadas->fontMetrics().height() + 6) + 6);
    chamadas->setSelectionMode(QAbstractItemView::SingleSelection);
    chamadas->setAccessibleName(Frame4->title());
    lab_bina = named<QLabel>("lab_bina", Frame4);
    QFont small = lab_bina->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    lab_bina->setFont(small);
    QPalette palette = lab_bina->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Disabled, QPalette::WindowText));
    lab_bina->setPalette(palette);
    lab_bina->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lab_bina->setText(QStringLiteral("Bina: desligada."));
    auto* frame = new QVBoxLayout(Frame4);
    frame->setSpacing(4);
    frame->addWidget(chamadas);
    frame->addWidget(lab_bina);

    connect(chamadas, &QListWidget::itemDoubleClicked, this, [this] { emit answerRequested(); });
    expiraChamadas_ = new QTimer(this);
    expiraChamadas_->setInterval(15000);
    connect(expiraChamadas_, &QTimer::timeout, this, &CallsPanel::expira_chamadas);
    expiraChamadas_->start();
}

CallsPanel::~CallsPanel() = default;

void CallsPanel::setCallerIdFactory(CallerIdFactory factory) {
    callerIdFactory_ = std::move(factory);
    callerIdChanged();
}

void CallsPanel::callerIdChanged() {
    bina_.reset();
    if (callerIdFactory_)
        bina_ = callerIdFactory_(session().settings);
    if (!bina_) {
        lab_bina->setText(QStringLiteral("Bina: desligada."));
        return;
    }
    connect(bina_.get(), &CallerIdSource::callArrived, this, &CallsPanel::chegaChamada);
    connect(bina_.get(), &CallerIdSource::stateChanged, lab_bina, &QLabel::setText);
    bina_->start();
}

// The line is outside input: only the digits of a number ever reach the search.
void CallsPanel::chegaChamada(const QString& raw, const QString& identity) {
    const QString& ddd = session().settings.ddd_local;
    if (!normalizaNumero(raw, ddd))
        return;
    const QDateTime arrived = Services::clock().moment();
    // Every desk names the call as its source does, so that hearing it from the line and from
    // the other desks lists it once. A line that sends only the number (a modem without date
    // and time) leaves the minute of arrival: desks whose modems share the line hear the ring
    // within it, and the same number calling again later is another call.
    const QString id = identity.isEmpty() ? raw.trimmed() + QLatin1Char('*') +
                                                arrived.toString(QStringLiteral("yyyyMMddHHmm"))
                                          : identity;
    if (!recebeChamada(raw, arrived, id))
        return;
    // Every desk shows the call; the one that takes it removes it from the others.
    if (const auto& db = session().base_dados; db && db->isShared())
        avisaOutrasEstacoes(QStringLiteral("nova\t%1\t%2\t%3").arg(id, arrived.toString(Qt::ISODate), raw));
}

void CallsPanel::ouveAviso(const QString& payload) {
    // This desk hears its own news too, and other desks' news of a call its line reported:
    // a call it already lists, or has taken, is left alone.
    const QStringList parts = payload.split(QLatin1Char('\t'));
    if (parts.size() == 4 && parts[0] == QLatin1String("nova") && !parts[1].isEmpty()) {
        QDateTime arrived = QDateTime::fromString(parts[2], Qt::ISODate);
        if (!arrived.isValid())
            arrived = Services::clock().moment();
        recebeChamada(parts[3], arrived, parts[1]);
    } else if (parts.size() == 2 && parts[0] == QLatin1String("atendida") &&
               filaChamadas_.remove(parts[1], Services::clock().moment())) {
        mostra_chamadas();
    }
}

void CallsPanel::avisaOutrasEstacoes(const QString& news) {
    try {
        if (const auto& db = session().base_dados)
            db->notify(QStringLiteral("chamadas"), news);
    } catch (const db::Error& e) {
        qWarning("Aviso às outras estações: %s", qPrintable(e.message()));
    }
}

bool CallsPanel::recebeChamada(const QString& raw, const QDateTime& arrived, const QString& id) {
    if (filaChamadas_.contains(id) || filaChamadas_.wasTaken(id))
        return false;
    const QString& ddd = session().settings.ddd_local;
    const std::optional<CallerNumber> number = normalizaNumero(raw, ddd);
    if (!number)
        return false;
    WaitingCall call{arrived, *number, {}, id};
    const auto& db = session().base_dados;
    if (db && !number->restricted) {
        try {
            if (const auto customer = OrderStore(*db).procuraCliente(number->digits, ddd))
                call.nome = customer->nome;
        } catch (const db::Error& e) {
            qWarning("Chamada: %s", qPrintable(e.message()));
        }
    }
    filaChamadas_.add(call);
    mostra_chamadas();
    return true;
}

void CallsPanel::mostra_chamadas() {
    // Each row keeps its call's id; ids are never empty here (see chegaChamada).
    const QList<WaitingCall>& calls = filaChamadas_.calls();
    for (int row = chamadas->count() - 1; row >= 0; --row)
        if (!filaChamadas_.contains(chamadas->item(row)->data(Qt::UserRole).toString()))
            delete chamadas->takeItem(row);
    // The calls left keep their order; new ones only join at the end.
    for (qsizetype i = chamadas->count(); i < calls.size(); ++i) {
        const WaitingCall& call = calls[i];
        QString text = call.arrived.time().toString(QStringLiteral("HH:mm")) + QStringLiteral("  ") +
                       call.number.shown();
        if (!call.nome.isEmpty())
            text += QStringLiteral("  ") + call.nome;
        auto* item = new QListWidgetItem(text, chamadas);
        item->setData(Qt::UserRole, call.id);
    }
}

void CallsPanel::expira_chamadas() {
    if (filaChamadas_.expire(Services::clock().moment()))
        mostra_chamadas();
}

std::optional<WaitingCall> CallsPanel::atende() {
    std::optional<WaitingCall> call = filaChamadas_.takeOldest();
    if (!call)
        return std::nullopt;
    mostra_chamadas();
    if (!call->id.isEmpty())
        avisaOutrasEstacoes(QStringLiteral("atendida\t") + call->id);
    return call;
}

} // namespace varunda
