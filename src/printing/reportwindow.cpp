/*
 * Builds the reports dialog from three group boxes: reports, labels (mala direta) and charts. Each
 * box holds radio choices with their date boxes, a run button and a close button. The constructor
 * lays out the widgets, fills the boxes from the services clock's today and links each choice to
 * enableDates() and to focusing its first box. enableDates() keeps each date box enabled only
 * while its choice is checked. eventFilter() selects a box's text on focus and turns Enter inside
 * a frame into enterIn(), which clicks that frame's run button. The run handlers build a request
 * from the checked choice: report requests go through carry(), while chart requests are built here
 * and shown in the report viewer.
 */
#include "reportwindow.h"

#include "database.h"
#include "datetime.h"
#include "maskededit.h"
#include "progress.h"
#include "salescharts.h"
#include "services.h"
#include "session.h"
#include "widgets.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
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
    Option12 = named<QRadioButton>("Option12", QStringLiteral("Acertos de entregadores"), Frame1);
    Label10 = named<QLabel>("Label10", QStringLiteral("Entre:"), Frame1);
    dat8 = named<MaskedEdit>("dat8", QStringLiteral("##/##/####"), QLatin1Char(' '), Frame1);
    Label11 = named<QLabel>("Label11", QStringLiteral("e"), Frame1);
    dat9 = named<MaskedEdit>("dat9", QStringLiteral("##/##/####"), QLatin1Char(' '), Frame1);
    Command1 = named<QPushButton>("Command1", QStringLiteral("Gerar &Relatório"), Frame1);
    Command2 = named<QPushButton>("Command2", QStringLiteral("Fechar"), Frame1);
    // The radio button before the first box names the pair; "e" names the second box.
    Label1->setBuddy(dat2);
    Label3->setBuddy(dat3);
    Label4->setBuddy(dat4);
    Label5->setBuddy(dat5);
    Label10->setBuddy(dat8);
    Label11->setBuddy(dat9);
    // The first box of each of these pairs has no label of its own, so it gets an accessible name
    // instead.
    dat1->setAccessibleName(QStringLiteral("Vendas entre"));

    // Columns: 0 holds the choice, 1 the first box, 2 the "e" label, 3 the second box, and 4 is
    // empty.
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
    auto* settlements = new QHBoxLayout;
    settlements->addWidget(Option12);
    settlements->addStretch();
    settlements->addWidget(Label10);
    grid1->addLayout(settlements, 6, 0);
    grid1->addWidget(dat8, 6, 1);
    grid1->addWidget(Label11, 6, 2);
    grid1->addWidget(dat9, 6, 3);
    // The empty column 4 takes all extra width, so columns 1 to 3 keep their natural widths.
    grid1->setColumnStretch(4, 1);
    auto* buttons1 = new QHBoxLayout;
    buttons1->addStretch();
    buttons1->addWidget(Command1);
    buttons1->addWidget(Command2);
    // The buttons span all five columns on the last row.
    grid1->addLayout(buttons1, 7, 0, 1, 5);

    Frame2 = named<QGroupBox>("Frame2", QStringLiteral("Mala Direta"), this);
    Option5 = named<QRadioButton>("Option5", QStringLiteral("Todos Clientes"), Frame2);
    Option6 = named<QRadioButton>("Option6", QStringLiteral("Aniversariantes entre:"), Frame2);
    dia1 = named<MaskedEdit>("dia1", QStringLiteral("##/##"), QLatin1Char(' '), Frame2);
    Label2 = named<QLabel>("Label2", QStringLiteral("e"), Frame2);
    dia2 = named<MaskedEdit>("dia2", QStringLiteral("##/##"), QLatin1Char(' '), Frame2);
    Command3 = named<QPushButton>("Command3", QStringLiteral("Gerar &Etiquetas"), Frame2);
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

    Frame3 = named<QGroupBox>("Frame3", QStringLiteral("Gráficos"), this);
    Option9 = named<QRadioButton>("Option9", QStringLiteral("Vendas por dia"), Frame3);
    Label6 = named<QLabel>("Label6", QStringLiteral("Mês:"), Frame3);
    mes = named<MaskedEdit>("mes", QStringLiteral("##/####"), QLatin1Char(' '), Frame3);
    Option10 = named<QRadioButton>("Option10", QStringLiteral("Vendas por mês"), Frame3);
    Label7 = named<QLabel>("Label7", QStringLiteral("Ano:"), Frame3);
    ano = named<MaskedEdit>("ano", QStringLiteral("####"), QLatin1Char(' '), Frame3);
    Option11 = named<QRadioButton>("Option11", QStringLiteral("Mais vendidos"), Frame3);
    Label8 = named<QLabel>("Label8", QStringLiteral("Entre:"), Frame3);
    dat6 = named<MaskedEdit>("dat6", QStringLiteral("##/##/####"), QLatin1Char(' '), Frame3);
    Label9 = named<QLabel>("Label9", QStringLiteral("e"), Frame3);
    dat7 = named<MaskedEdit>("dat7", QStringLiteral("##/##/####"), QLatin1Char(' '), Frame3);
    Command5 = named<QPushButton>("Command5", QStringLiteral("Gerar &Gráfico"), Frame3);
    Command6 = named<QPushButton>("Command6", QStringLiteral("Fechar"), Frame3);
    Label6->setBuddy(mes);
    Label7->setBuddy(ano);
    Label8->setBuddy(dat6);
    Label9->setBuddy(dat7);

    // Each label just before its box, as the deliveries' period has it.
    auto* grid3 = new QGridLayout(Frame3);
    // Puts a choice, a stretch and its label in one cell of column 0.
    const auto choice = [grid3](int row, QRadioButton* option, QLabel* label) {
        auto* line = new QHBoxLayout;
        line->addWidget(option);
        line->addStretch();
        line->addWidget(label);
        grid3->addLayout(line, row, 0);
    };
    choice(0, Option9, Label6);
    // Left-aligned, so the shorter month and year boxes keep their own width instead of filling
    // column 1.
    grid3->addWidget(mes, 0, 1, Qt::AlignLeft);
    choice(1, Option10, Label7);
    grid3->addWidget(ano, 1, 1, Qt::AlignLeft);
    choice(2, Option11, Label8);
    grid3->addWidget(dat6, 2, 1);
    grid3->addWidget(Label9, 2, 2);
    grid3->addWidget(dat7, 2, 3);
    grid3->setColumnStretch(4, 1);
    auto* buttons3 = new QHBoxLayout;
    buttons3->addStretch();
    buttons3->addWidget(Command5);
    buttons3->addWidget(Command6);
    grid3->addLayout(buttons3, 3, 0, 1, 5);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addWidget(Frame2);
    layout->addWidget(Frame3);
    // The dialog is fixed at its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The chain runs through the frames top to bottom. A new widget must be placed in it, or Tab
    // will reach it out of order.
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
    QWidget::setTabOrder(dat5, Option12);
    QWidget::setTabOrder(Option12, dat8);
    QWidget::setTabOrder(dat8, dat9);
    QWidget::setTabOrder(dat9, Command1);
    QWidget::setTabOrder(Command1, Command2);
    QWidget::setTabOrder(Command2, Option5);
    QWidget::setTabOrder(Option5, Option6);
    QWidget::setTabOrder(Option6, dia1);
    QWidget::setTabOrder(dia1, dia2);
    QWidget::setTabOrder(dia2, Command3);
    QWidget::setTabOrder(Command3, Command4);
    QWidget::setTabOrder(Command4, Option9);
    QWidget::setTabOrder(Option9, mes);
    QWidget::setTabOrder(mes, Option10);
    QWidget::setTabOrder(Option10, ano);
    QWidget::setTabOrder(ano, Option11);
    QWidget::setTabOrder(Option11, dat6);
    QWidget::setTabOrder(dat6, dat7);
    QWidget::setTabOrder(dat7, Command5);
    QWidget::setTabOrder(Command5, Command6);

    // All thirteen masked boxes are filtered, so each one selects its text on focus.
    for (auto* box : {dat1, dat2, dat3, dat4, dat5, dat8, dat9, dia1, dia2, mes, ano, dat6, dat7})
        box->installEventFilter(this);
    // Enter anywhere in a frame (a choice, its boxes) reaches the frame unless a button took it.
    for (auto* frame : {Frame1, Frame2, Frame3})
        frame->installEventFilter(this);

    // Load: sales and all customers chosen; the sales and deliveries periods are the month so
    // far, the closing's day and the birthday range today.
    Option1->setChecked(true);
    // Radio buttons are exclusive only among siblings, so each frame keeps its own checked choice.
    // Here Option1 is checked in the first frame and Option5 in the second.
    Option5->setChecked(true);
    const QDate today = Services::clock().today();
    // On any day of a month, this box gets the 1st of that month, and the second box of the pair
    // gets today.
    dat1->setText(formatDate(QDate(today.year(), today.month(), 1)));
    dat2->setText(formatDate(today));
    dat3->setText(formatDate(today));
    dat4->setText(formatDate(QDate(today.year(), today.month(), 1)));
    dat5->setText(formatDate(today));
    dat8->setText(formatDate(QDate(today.year(), today.month(), 1)));
    dat9->setText(formatDate(today));
    dia1->setText(formatDayMonth(today));
    dia2->setText(formatDayMonth(today));
    // The charts: sales by day of this month, by month of this year, the month's best sellers.
    Option9->setChecked(true);
    // The month is zero-padded to two digits, so month 3 gives "03/" followed by the four-digit
    // year, fitting the "##/####" mask.
    mes->setText(QStringLiteral("%1/%2").arg(today.month(), 2, 10, QLatin1Char('0')).arg(today.year()));
    ano->setText(QString::number(today.year()));
    dat6->setText(formatDate(QDate(today.year(), today.month(), 1)));
    dat7->setText(formatDate(today));
    // Runs after the choices are ticked, so only dat1, dat2 and mes start enabled.
    enableDates();

    // The guard moves focus only when the choice ends up checked.
    connect(Option1, &QRadioButton::clicked, this, [this] {
        if (!Option1->isChecked())
            return;
        enableDates();
        dat1->setFocus();
    });
    // These reports take no dates; clicking one only refreshes which boxes are enabled.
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
    connect(Option12, &QRadioButton::clicked, this, [this] {
        if (!Option12->isChecked())
            return;
        enableDates();
        dat8->setFocus();
    });
    // enableDates() never touches dia1 and dia2, so they stay enabled whichever choice is ticked.
    connect(Option6, &QRadioButton::clicked, this, [this] {
        if (Option6->isChecked())
            dia1->setFocus();
    });
    // Each chart choice paired with the box that gets the focus when it is chosen.
    const std::pair<QRadioButton*, MaskedEdit*> charts[] = {
        {Option9, mes}, {Option10, ano}, {Option11, dat6}};
    for (const auto& [option, box] : charts) {
        connect(option, &QRadioButton::clicked, this, [this, option, box] {
            if (!option->isChecked())
                return;
            enableDates();
            box->setFocus();
        });
    }
    // One "Fechar" per frame: Esc is the key of all three.
    for (QPushButton* close : {Command2, Command4, Command6})
        documentKey(close, QKeySequence(Qt::Key_Escape));
    connect(Command1, &QPushButton::clicked, this, &ReportWindow::Command1_Click);
    connect(Command3, &QPushButton::clicked, this, &ReportWindow::Command3_Click);
    // Every Fechar button rejects the dialog, whichever frame it is in.
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Command4, &QPushButton::clicked, this, &QDialog::reject);
    connect(Command5, &QPushButton::clicked, this, &ReportWindow::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &QDialog::reject);
}

// Both cases below depend on the filters installed in the constructor: on the masked boxes for
// focus and on the three frames for keys.
bool ReportWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (auto* box = qobject_cast<MaskedEdit*>(watched)) {
            // After the focus change has placed the cursor, so the selection holds.
            QTimer::singleShot(0, box, [box] { box->setSelection(0, int(box->mask().size())); });
        }
    } else if (event->type() == QEvent::KeyPress &&
               (watched == Frame1 || watched == Frame2 || watched == Frame3)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Keypad Enter carries KeypadModifier, so it is masked out to accept both Enter keys.
        // Shift or Ctrl with Enter goes on to the default handling.
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            enterIn(static_cast<QGroupBox*>(watched));
            // The key is consumed here and goes no further.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Called only from eventFilter for the three filtered frames.
void ReportWindow::enterIn(QGroupBox* frame) {
    QWidget* focused = focusWidget();
    // A focused button presses itself.
    if (qobject_cast<QPushButton*>(focused))
        return;
    // Enter on a choice makes it the one that runs, even before it is ticked: a chart's year
    // is no sales report, and the last frame used has no say.
    if (auto* option = qobject_cast<QRadioButton*>(focused); option && frame->isAncestorOf(option)) {
        option->setChecked(true);
        enableDates();
    }
    // Any frame other than Frame2 or Frame3 is taken to be Frame1.
    QPushButton* run = frame == Frame2 ? Command3 : frame == Frame3 ? Command5 : Command1;
    run->click();
}

// Each box follows its own choice only. dia1 and dia2 are never disabled here.
void ReportWindow::enableDates() {
    dat1->setEnabled(Option1->isChecked());
    dat2->setEnabled(Option1->isChecked());
    dat3->setEnabled(Option7->isChecked());
    dat4->setEnabled(Option8->isChecked());
    dat5->setEnabled(Option8->isChecked());
    dat8->setEnabled(Option12->isChecked());
    dat9->setEnabled(Option12->isChecked());
    mes->setEnabled(Option9->isChecked());
    ano->setEnabled(Option10->isChecked());
    dat6->setEnabled(Option11->isChecked());
    dat7->setEnabled(Option11->isChecked());
}

void ReportWindow::carry(const ReportRequests::Request& request) {
    // The request runs only when present() returns true, and its run member is then dereferenced.
    if (present(this, request))
        reports::run(*request.run, this);
}

void ReportWindow::Command1_Click() {
    // Option7, Option8 and Option12 are checked first because they carry their own dates. After
    // them come the four reports that share dat1 and dat2.
    if (Option7->isChecked()) {
        carry(ReportRequests::fechamento(dat3->text()));
        return;
    }
    if (Option8->isChecked()) {
        carry(ReportRequests::entregas(dat4->text(), dat5->text()));
        return;
    }
    if (Option12->isChecked()) {
        // Passes the boxes' object names along with their texts.
        carry(ReportRequests::acertos(dat8->text(), dat9->text(), QStringLiteral("dat8"),
                                      QStringLiteral("dat9")));
        return;
    }
    using Report = ReportRequests::Report;
    // Clientes is the fallback when none of Option1 to Option3 is checked. The sales period is
    // passed to every one of these reports.
    const Report report = Option1->isChecked()   ? Report::Vendas
                          : Option2->isChecked() ? Report::ListaPrecos
                          : Option3->isChecked() ? Report::Estoque
                                                 : Report::Clientes;
    carry(ReportRequests::relatorio(report, dat1->text(), dat2->text()));
}

void ReportWindow::Command3_Click() {
    carry(ReportRequests::etiquetas(Option6->isChecked(), dia1->text(), dia2->text()));
}

void ReportWindow::Command5_Click() {
    // Mais vendidos is the fallback when neither of the first two chart choices is checked.
    const ChartRequest request = Option9->isChecked()    ? ChartRequest::daily(mes->text())
                                 : Option10->isChecked() ? ChartRequest::monthly(ano->text())
                                                         : ChartRequest::top(dat6->text(), dat7->text());
    if (!present(this, request))
        return;
    auto db = session().base_dados;
    // A null database stops the chart with a message before any progress dialog opens.
    if (!db) {
        Services::messages().information(this, QStringLiteral("O banco de dados não está aberto."));
        return;
    }
    std::optional<BuiltReport> report;
    try {
        // The dialog goes before the preview opens.
        const auto progress = progressDisplay().open(this, QStringLiteral("Preparando o gráfico..."));
        report = charts::build(*db, request, *progress);
    } catch (const Cancelled&) {
        return;
    } catch (const db::Error& e) {
        // The engine's message goes only to the log; the user sees a general text.
        qWarning("chart: %s", qPrintable(e.message()));
        Services::messages().information(this, QStringLiteral("Não foi possível ler as vendas do gráfico."));
        return;
    }
    // report is set whenever the try block finished without throwing, since both catches return.
    reportViewer().show(*report, request.windowTitle, this);
}

} // namespace varunda
