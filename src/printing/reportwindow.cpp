#include "reportwindow.h"

#include "datetime.h"
#include "maskededit.h"
#include "services.h"
#include "widgets.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace varunda {

ReportWindow::ReportWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("rel"));
    setWindowTitle(QStringLiteral("Relatórios"));

    Frame1 = named<QGroupBox>("Frame1", QStringLiteral("Relatórios"), this);
    Option1 = named<QRadioButton>("Option1", QStringLiteral("Vendas entre: "), Frame1);
    dat1 = named<MaskedEdit>("dat1", QStringLiteral("##/##/####"), QLatin1Char(' '), Frame1);
    Label1 = named<QLabel>("Label1", QStringLiteral("e"), Frame1);
    dat2 = named<MaskedEdit>("dat2", QStringLiteral("##/##/####"), QLatin1Char(' '), Frame1);
    Option2 = named<QRadioButton>("Option2", QStringLiteral("Lista de Preços"), Frame1);
    Option3 = named<QRadioButton>("Option3", QStringLiteral("Estoque"), Frame1);
    Option4 = named<QRadioButton>("Option4", QStringLiteral("Clientes"), Frame1);
    Option7 = named<QRadioButton>("Option7", QStringLiteral("Fechamento do dia"), Frame1);
    Label3 = named<QLabel>("Label3", QStringLiteral("Data:"), Frame1);
    dat3 = named<MaskedEdit>("dat3", QStringLiteral("##/##/####"), QLatin1Char(' '), Frame1);
    Option8 = named<QRadioButton>("Option8", QStringLiteral("Entregas por entregador"), Frame1);
    Label4 = named<QLabel>("Label4", QStringLiteral("Entre:"), Frame1);
    dat4 = named<MaskedEdit>("dat4", QStringLiteral("##/##/####"), QLatin1Char(' '), Frame1);
    Label5 = named<QLabel>("Label5", QStringLiteral("e"), Frame1);
    dat5 = named<MaskedEdit>("dat5", QStringLiteral("##/##/####"), QLatin1Char(' '), Frame1);
    Command1 = named<QPushButton>("Command1", QStringLiteral("Gerar Relatório"), Frame1);
    Command2 = named<QPushButton>("Command2", QStringLiteral("Fechar"), Frame1);
    // The radio button before the first box names the pair; "e" names the second box.
    Label1->setBuddy(dat2);
    Label3->setBuddy(dat3);
    Label4->setBuddy(dat4);
    Label5->setBuddy(dat5);
    dat1->setAccessibleName(QStringLiteral("Vendas entre"));

    auto* grid1 = new QGridLayout(Frame1);
    grid1->addWidget(Option1, 0, 0);
    grid1->addWidget(dat1, 0, 1);
    grid1->addWidget(Label1, 0, 2);
    grid1->addWidget(dat2, 0, 3);
    grid1->addWidget(Option2, 1, 0);
    grid1->addWidget(Option3, 2, 0);
    grid1->addWidget(Option4, 3, 0);
    // The day's box stands under the sales period's first one, its label just before it.
    auto* closing = new QHBoxLayout;
    closing->addWidget(Option7);
    closing->addStretch();
    closing->addWidget(Label3);
    grid1->addLayout(closing, 4, 0);
    grid1->addWidget(dat3, 4, 1);
    // The deliveries' period lines up with the sales period.
    auto* deliveries = new QHBoxLayout;
    deliveries->addWidget(Option8);
    deliveries->addStretch();
    deliveries->addWidget(Label4);
    grid1->addLayout(deliveries, 5, 0);
    grid1->addWidget(dat4, 5, 1);
    grid1->addWidget(Label5, 5, 2);
    grid1->addWidget(dat5, 5, 3);
    grid1->setColumnStretch(4, 1);
    auto* buttons1 = new QHBoxLayout;
    buttons1->addStretch();
    buttons1->addWidget(Command1);
    buttons1->addWidget(Command2);
    grid1->addLayout(buttons1, 6, 0, 1, 5);

    Frame2 = named<QGroupBox>("Frame2", QStringLiteral("Mala Direta"), this);
    Option5 = named<QRadioButton>("Option5", QStringLiteral("Todos Clientes"), Frame2);
    Option6 = named<QRadioButton>("Option6", QStringLiteral("Aniversariantes entre:"), Frame2);
    dia1 = named<MaskedEdit>("dia1", QStringLiteral("##/##"), QLatin1Char(' '), Frame2);
    Label2 = named<QLabel>("Label2", QStringLiteral("e"), Frame2);
    dia2 = named<MaskedEdit>("dia2", QStringLiteral("##/##"), QLatin1Char(' '), Frame2);
    Command3 = named<QPushButton>("Command3", QStringLiteral("Gerar Etiquetas"), Frame2);
    Command4 = named<QPushButton>("Command4", QStringLiteral("Fechar"), Frame2);
    Label2->setBuddy(dia2);
    dia1->setAccessibleName(QStringLiteral("Aniversariantes entre"));

    auto* grid2 = new QGridLayout(Frame2);
    grid2->addWidget(Option5, 0, 0);
    grid2->addWidget(Option6, 1, 0);
    grid2->addWidget(dia1, 1, 1);
    grid2->addWidget(Label2, 1, 2);
    grid2->addWidget(dia2, 1, 3);
    grid2->setColumnStretch(4, 1);
    auto* buttons2 = new QHBoxLayout;
    buttons2->addStretch();
    buttons2->addWidget(Command3);
    buttons2->addWidget(Command4);
    grid2->addLayout(buttons2, 2, 0, 1, 5);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addWidget(Frame2);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    QWidget::setTabOrder(Option1, dat1);
    QWidget::setTabOrder(dat1, dat2);
    QWidget::setTabOrder(dat2, Option2);
    QWidget::setTabOrder(Option2, Option3);
    QWidget::setTabOrder(Option3, Option4);
    QWidget::setTabOrder(Option4, Option7);
    QWidget::setTabOrder(Option7, dat3);
    QWidget::setTabOrder(dat3, Option8);
    QWidget::setTabOrder(Option8, dat4);
    QWidget::setTabOrder(dat4, dat5);
    QWidget::setTabOrder(dat5, Command1);
    QWidget::setTabOrder(Command1, Command2);
    QWidget::setTabOrder(Command2, Option5);
    QWidget::setTabOrder(Option5, Option6);
    QWidget::setTabOrder(Option6, dia1);
    QWidget::setTabOrder(dia1, dia2);
    QWidget::setTabOrder(dia2, Command3);
    QWidget::setTabOrder(Command3, Command4);

    for (auto* box : {dat1, dat2, dat3, dat4, dat5, dia1, dia2})
        box->installEventFilter(this);

    // Load: sales and all customers chosen; the sales and deliveries periods are the month so
    // far, the closing's day and the birthday range today.
    Option1->setChecked(true);
    Option5->setChecked(true);
    const QDate today = Services::clock().today();
    dat1->setText(formatDate(QDate(today.year(), today.month(), 1)));
    dat2->setText(formatDate(today));
    dat3->setText(formatDate(today));
    dat4->setText(formatDate(QDate(today.year(), today.month(), 1)));
    dat5->setText(formatDate(today));
    enableDates();
    dia1->setText(formatDayMonth(today));
    dia2->setText(formatDayMonth(today));

    connect(Option1, &QRadioButton::clicked, this, [this] {
        if (!Option1->isChecked())
            return;
        enableDates();
        dat1->setFocus();
    });
    for (auto* option : {Option2, Option3, Option4}) {
        connect(option, &QRadioButton::clicked, this, [this, option] {
            if (option->isChecked())
                enableDates();
        });
    }
    connect(Option7, &QRadioButton::clicked, this, [this] {
        if (!Option7->isChecked())
            return;
        enableDates();
        dat3->setFocus();
    });
    connect(Option8, &QRadioButton::clicked, this, [this] {
        if (!Option8->isChecked())
            return;
        enableDates();
        dat4->setFocus();
    });
    connect(Option6, &QRadioButton::clicked, this, [this] {
        if (Option6->isChecked())
            dia1->setFocus();
    });
    connect(Command1, &QPushButton::clicked, this, &ReportWindow::Command1_Click);
    connect(Command3, &QPushButton::clicked, this, &ReportWindow::Command3_Click);
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Command4, &QPushButton::clicked, this, &QDialog::reject);
}

bool ReportWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        auto* box = static_cast<MaskedEdit*>(watched);
        // After the focus change has placed the cursor, so the selection holds.
        QTimer::singleShot(0, box, [box] { box->setSelection(0, int(box->mask().size())); });
    }
    return QDialog::eventFilter(watched, event);
}

void ReportWindow::enableDates() {
    dat1->setEnabled(Option1->isChecked());
    dat2->setEnabled(Option1->isChecked());
    dat3->setEnabled(Option7->isChecked());
    dat4->setEnabled(Option8->isChecked());
    dat5->setEnabled(Option8->isChecked());
}

void ReportWindow::carry(const ReportRequests::Request& request) {
    if (present(this, request))
        reports::run(*request.run, this);
}

void ReportWindow::Command1_Click() {
    if (Option7->isChecked()) {
        carry(ReportRequests::fechamento(dat3->text()));
        return;
    }
    if (Option8->isChecked()) {
        carry(ReportRequests::entregas(dat4->text(), dat5->text()));
        return;
    }
    using Report = ReportRequests::Report;
    const Report report = Option1->isChecked()   ? Report::Vendas
                          : Option2->isChecked() ? Report::ListaPrecos
                          : Option3->isChecked() ? Report::Estoque
                                                 : Report::Clientes;
    carry(ReportRequests::relatorio(report, dat1->text(), dat2->text()));
}

void ReportWindow::Command3_Click() {
    carry(ReportRequests::etiquetas(Option6->isChecked(), dia1->text(), dia2->text()));
}

} // namespace varunda
