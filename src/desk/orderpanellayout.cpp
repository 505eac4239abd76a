// The order panel's fields and buttons and where they stand; what they do is in orderpanel.cpp.
#include "orderpanel.h"

#include "deskgrid.h"
#include "keyfilter.h"
#include "maskededit.h"
#include "productpicker.h"
#include "services.h"
#include "session.h"
#include "widgets.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace varunda {

// Creates every control as a child of Frame2, which itself is a child of window_. It must run
// before arrange() and before the constructor installs its filters and connects its signals,
// because all those pointers are null until it runs.
void OrderPanel::build() {
    Frame2 = named<QGroupBox>("Frame2", QStringLiteral("Pedido"), window_);
    // Eight positions, as in the product register: a longer code must never be cut into
    // another product's code.
    cod_pro = named<MaskedEdit>("cod_pro", QStringLiteral("########"), QLatin1Char(' '), Frame2);
    cod_pro->setFixedWidth(charsWide(cod_pro, 9));
    // picker_ and pro are the same object. picker_ keeps the ProductPicker type so that
    // releProdutos can read the typed name and search for it again.
    picker_ = named<ProductPicker>("pro", Frame2);
    pro = picker_;
    pro->setMaxVisibleItems(20);
    pro->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    pro->setMinimumContentsLength(16);
    cod = named<QComboBox>("cod", Frame2);
    valor = named<QComboBox>("valor", Frame2);
    // cod and valor are never seen or used directly; they hold entries parallel to pro's.
    // carrega_produtos fills all three in step, selectProduct sets the same index on each, and
    // chosenProduct reads the code from cod and the raw price from valor's item data at that
    // index.
    for (QComboBox* hidden : {cod, valor}) {
        hidden->setEnabled(false);
        hidden->setVisible(false);
    }
    qua = named<QLineEdit>("qua", Frame2);
    limitTyping(qua, 4);
    qua->setAlignment(Qt::AlignRight);
    qua->setFixedWidth(charsWide(qua, 6));
    Command1 = named<QPushButton>("Command1", QStringLiteral("&Inserir"), Frame2);
    Command2 = named<QPushButton>("Command2", QStringLiteral("Remo&ver"), Frame2);
    grid1 = makeGrid("grid1", {0, 3, 4}, Frame2);
    grid1->setMinimumHeight(120);
    tax = named<QLineEdit>("tax", Frame2);
    tax->setAlignment(Qt::AlignRight);
    tax->setFixedWidth(charsWide(tax, 9));
    dat_ped = named<MaskedEdit>("dat_ped", QStringLiteral("##/##/####"), QLatin1Char(' '), Frame2);
    dat_ped->setFixedWidth(charsWide(dat_ped, 11));
    // The clock fills date and time; Tab passes them by, Alt+D and Alt+H reach them.
    dat_ped->setFocusPolicy(Qt::ClickFocus);
    // The hour uses '_' as its blank, while cod_pro and dat_ped use a space.
    hor = named<MaskedEdit>("hor", QStringLiteral("##:##:##"), QLatin1Char('_'), Frame2);
    hor->setFixedWidth(charsWide(hor, 9));
    hor->setFocusPolicy(Qt::ClickFocus);
    num = named<QLineEdit>("num", Frame2);
    makeDisplay(num);
    num->setAlignment(Qt::AlignRight);
    num->setFixedWidth(charsWide(num, 9));
    obs = named<QLineEdit>("obs", Frame2);
    limitTyping(obs, 40); // the column's width: a longer remark could never be stored
    total = named<QLineEdit>("total", Frame2);
    makeDisplay(total);
    // The total is aligned right like the other amounts and centred vertically in its enlarged
    // font.
    total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    {
        QFont big = total->font();
        big.setBold(true);
        big.setPointSizeF(big.pointSizeF() * 1.5);
        total->setFont(big);
        total->setFixedWidth(charsWide(total, 11));
        QPalette palette = total->palette();
        // This colour belongs to the Disabled group, so it only shows while total is disabled.
        palette.setColor(QPalette::Disabled, QPalette::Text, QColor(20, 60, 140));
        total->setPalette(palette);
    }
    pagamento = named<QComboBox>("pagamento", Frame2);
    // Entry i is PaymentMethod value i. paymentMethod() and selectPayment() rely on this, and
    // selectPayment appends "Não informado" after these entries, at index paymentNames().size().
    pagamento->addItems(paymentNames());
    pagamento->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    troco_para = named<QLineEdit>("troco_para", Frame2);
    // Room for "100.000,00" and a little more, grouping points and all.
    limitTyping(troco_para, 12);
    troco_para->setAlignment(Qt::AlignRight);
    troco_para->setFixedWidth(charsWide(troco_para, 11));
    troco_para->setToolTip(QStringLiteral("Nota com que o cliente paga; vazio: sem troco"));
    levar = named<QLabel>("levar", Frame2);
    {
        QFont bold = levar->font();
        bold.setBold(true);
        levar->setFont(bold);
    }
    Option1 = named<QRadioButton>("Option1", QStringLiteral("Bobina 48 colunas"), Frame2);
    Option2 = named<QRadioButton>("Option2", QStringLiteral("Papel Ofício / A4"), Frame2);
    Option3 = named<QRadioButton>("Option3", QStringLiteral("Papel  Tamanho Personalizado"), Frame2);
    Option4 = named<QRadioButton>("Option4", QStringLiteral("Sem Impressora"), Frame2);
    // The ids are what printOption() returns, via checkedId, with -1 for none clamped to 0.
    // imprime prints for ids 1 to 3, while 4 only reports the save. selectPrintOption clears the
    // group for any id not listed here.
    printOptions_ = new QButtonGroup(this);
    printOptions_->addButton(Option1, 1);
    printOptions_->addButton(Option2, 2);
    printOptions_->addButton(Option3, 3);
    printOptions_->addButton(Option4, 4);
    // Command3 is also pressed by F12 through gravaPeloAtalho, which returns without pressing it
    // while it is disabled.
    Command3 = named<QPushButton>("Command3", QStringLiteral("&Gravar e Imprimir"), Frame2);
    {
        QFont strong = Command3->font();
        strong.setBold(true);
        Command3->setFont(strong);
        Command3->setMinimumSize(150, 44);
    }
    for (QPushButton* button : {Command1, Command2, Command3}) {
        // With autoDefault off, a focused button does not become the one Enter presses in a
        // dialog.
        button->setAutoDefault(false);
        // Raises each button to at least 90 pixels but keeps a larger minimum, such as the 150
        // that Command3 already has.
        button->setMinimumWidth(qMax(button->minimumWidth(), 90));
    }
}

// Lays out the controls made by build(), so it must be called after build(). The layouts are given
// to Frame2, which owns them.
void OrderPanel::arrange() {
    auto* frame = new QVBoxLayout(Frame2);
    frame->setSpacing(8);

    auto* entry = new QHBoxLayout;
    entry->setSpacing(6);
    // In the order the operator types a line: quantity, code, then the product.
    entry->addWidget(buddyLabel(QStringLiteral("Quantidade:"), qua, Frame2));
    entry->addWidget(qua);
    entry->addSpacing(8);
    entry->addWidget(buddyLabel(QStringLiteral("Código:"), cod_pro, Frame2));
    entry->addWidget(cod_pro);
    entry->addSpacing(8);
    entry->addWidget(buddyLabel(QStringLiteral("Produto:"), pro, Frame2));
    // The stretch of 1 gives pro all the spare width in the entry row.
    entry->addWidget(pro, 1);
    frame->addLayout(entry);

    auto* lines = new QHBoxLayout;
    lines->setSpacing(8);
    // The grid takes the row's spare width, and the buttons stack at the top of their column.
    lines->addWidget(grid1, 1);
    auto* lineButtons = new QVBoxLayout;
    lineButtons->addWidget(Command1);
    lineButtons->addWidget(Command2);
    lineButtons->addStretch(1);
    lines->addLayout(lineButtons);
    // The stretch of 1 gives the grid row any extra height, so the other rows stay at their
    // natural height.
    frame->addLayout(lines, 1);

    // Rows kept short so that the history beside them keeps room at 1024x768.
    auto* fields = new QHBoxLayout;
    fields->setSpacing(6);
    fields->addWidget(buddyLabel(QStringLiteral("&Data:"), dat_ped, Frame2));
    fields->addWidget(dat_ped);
    fields->addSpacing(10);
    fields->addWidget(buddyLabel(QStringLiteral("&Hora:"), hor, Frame2));
    fields->addWidget(hor);
    fields->addSpacing(10);
    fields->addWidget(buddyLabel(QStringLiteral("Nº Pedido:"), num, Frame2));
    fields->addWidget(num);
    fields->addStretch(1);
    frame->addLayout(fields);

    auto* remark = new QHBoxLayout;
    remark->setSpacing(6);
    remark->addWidget(buddyLabel(QStringLiteral("&Obs.:"), obs, Frame2));
    remark->addWidget(obs, 1);
    frame->addLayout(remark);

    auto* amounts = new QHBoxLayout;
    amounts->setSpacing(6);
    amounts->addWidget(buddyLabel(QStringLiteral("Taxa Entrega:"), tax, Frame2));
    amounts->addWidget(tax);
    amounts->addStretch(1);
    auto* totalCaption = buddyLabel(QStringLiteral("Total:"), total, Frame2);
    QFont bold = totalCaption->font();
    bold.setBold(true);
    totalCaption->setFont(bold);
    amounts->addWidget(totalCaption);
    amounts->addWidget(total);
    frame->addLayout(amounts);

    // The keys reach the payment from anywhere: Alt+P, Alt+T.
    auto* payment = new QHBoxLayout;
    payment->setSpacing(6);
    payment->addWidget(buddyLabel(QStringLiteral("&Pagamento:"), pagamento, Frame2));
    payment->addWidget(pagamento);
    payment->addSpacing(10);
    payment->addWidget(buddyLabel(QStringLiteral("&Troco para:"), troco_para, Frame2));
    payment->addWidget(troco_para);
    payment->addSpacing(10);
    payment->addWidget(levar);
    payment->addStretch(1);
    frame->addLayout(payment);

    auto* finish = new QHBoxLayout;
    auto* options = new QGridLayout;
    options->setHorizontalSpacing(16);
    options->setVerticalSpacing(4);
    // The four print options sit in a grid of two rows and two columns.
    options->addWidget(Option1, 0, 0);
    options->addWidget(Option2, 0, 1);
    options->addWidget(Option3, 1, 0);
    options->addWidget(Option4, 1, 1);
    finish->addLayout(options);
    finish->addStretch(1);
    // Command3 is aligned to the bottom, so it lines up with the lower row of options.
    finish->addWidget(Command3, 0, Qt::AlignBottom);
    frame->addLayout(finish);
}

} // namespace varunda
