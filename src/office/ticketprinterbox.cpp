#include "ticketprinterbox.h"

#include "widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace varunda {

TicketPrinterBox::TicketPrinterBox(QWidget* parent)
    : QGroupBox(QStringLiteral("Impressora de Cupom"), parent) {
    setObjectName(QStringLiteral("Frame6"));
    Option12 = named<QRadioButton>("Option12", QStringLiteral("Texto simples"), this);
    Option13 = named<QRadioButton>("Option13", QStringLiteral("ESC/POS Epson"), this);
    Option14 = named<QRadioButton>("Option14", QStringLiteral("ESC/POS Bematech"), this);
    cup_porta = named<QLineEdit>("cup_porta", this);
    limitTyping(cup_porta, 80);
#ifdef Q_OS_WIN
    cup_porta->setPlaceholderText(QStringLiteral("vazia: LPT1:; rede: 192.168.0.50:9100"));
#else
    cup_porta->setPlaceholderText(QStringLiteral("vazia: /dev/usb/lp0; rede: 192.168.0.50:9100"));
#endif
    cup_porta->setToolTip(
        QStringLiteral("Porta ou arquivo da impressora de cupom, ou o endereço de uma impressora "
                       "de rede (servidor:porta; só o IP usa a porta 9100). Vazia: a porta "
                       "padrão do programa. ") +
        cup_porta->toolTip());
    cup_porta->setMinimumWidth(charsWide(cup_porta, 30));
    cup_col = named<QComboBox>("cup_col", this);
    for (const int width : TicketWidths)
        cup_col->addItem(QString::number(width), width);
    cup_col->setToolTip(QStringLiteral("Quantos caracteres cabem numa linha do cupom: 48 na bobina de "
                                       "80 mm; 42 ou 32 nas de 58 mm."));
    Check1 = named<QCheckBox>("Check1", QStringLiteral("Cortar o papel"), this);
    Check2 = named<QCheckBox>("Check2", QStringLiteral("Abrir a gaveta"), this);
    Command3 = named<QPushButton>("Command3", QStringLiteral("&Imprimir teste"), this);
    Command3->setAutoDefault(false);

    grid = new QGridLayout(this);
    grid->setHorizontalSpacing(8);
    auto* protocols = new QHBoxLayout;
    protocols->addWidget(Option12);
    protocols->addWidget(Option13);
    protocols->addWidget(Option14);
    protocols->addStretch(1);
    grid->addWidget(buddyLabel(QStringLiteral("Protocolo:"), Option12, this), 0, 0);
    grid->addLayout(protocols, 0, 1, 1, 2);
    grid->addWidget(buddyLabel(QStringLiteral("Porta da impressora:"), cup_porta, this), 1, 0);
    grid->addWidget(cup_porta, 1, 1, 1, 2);
    auto* extras = new QHBoxLayout;
    extras->addWidget(cup_col);
    extras->addSpacing(16);
    extras->addWidget(Check1);
    extras->addWidget(Check2);
    extras->addStretch(1);
    grid->addWidget(buddyLabel(QStringLiteral("Colunas do cupom:"), cup_col, this), 2, 0);
    grid->addLayout(extras, 2, 1);
    grid->addWidget(Command3, 2, 2, Qt::AlignRight);
    grid->setColumnStretch(1, 1);

    for (QRadioButton* option : {Option12, Option13, Option14})
        connect(option, &QRadioButton::toggled, this, [this] { protocolChosen(); });
}

QList<QWidget*> TicketPrinterBox::tabOrder() const {
    return {Option12, Option13, Option14, cup_porta, cup_col, Check1, Check2, Command3};
}

void TicketPrinterBox::showSettings(const TicketSettings& settings) {
    (settings.cupom_protocolo == 1   ? Option13
     : settings.cupom_protocolo == 2 ? Option14
                                     : Option12)
        ->setChecked(true);
    cup_porta->setText(settings.cupom_porta);
    cup_col->setCurrentIndex(cup_col->findData(ticketColumns(settings.cupom_colunas)));
    Check1->setChecked(settings.cupom_corte);
    Check2->setChecked(settings.cupom_gaveta);
    protocolChosen();
}

TicketSettings TicketPrinterBox::settings() const {
    TicketSettings s;
    s.cupom_protocolo = Option13->isChecked() ? 1 : Option14->isChecked() ? 2 : 0;
    s.cupom_porta = cup_porta->text().trimmed();
    s.cupom_corte = Check1->isChecked();
    s.cupom_gaveta = Check2->isChecked();
    s.cupom_colunas = ticketColumns(cup_col->currentData().toInt());
    return s;
}

// Plain text has no commands for the cutter or the drawer.
void TicketPrinterBox::protocolChosen() {
    const bool escPos = !Option12->isChecked();
    Check1->setEnabled(escPos);
    Check2->setEnabled(escPos);
}

} // namespace varunda
