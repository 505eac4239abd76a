#include "mainwindow.h"

#include "callerid.h"
#include "database.h"
#include "datetime.h"
#include "keyfilter.h"
#include "maskededit.h"
#include "services.h"
#include "session.h"
#include "toolbaricons.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QUuid>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>
#include <exception>
#include <initializer_list>

namespace varunda {

namespace {

MainWindow* current = nullptr;

const QString Placeholder = QStringLiteral("SELECIONE O PRODUTO...");

struct ToolbarEntry {
    const char* caption;
    const char* tooltip;
};

const ToolbarEntry toolbarEntries[8] = {
    {"Cadastro Produtos", "Cadastro de Produtos"},
    {"Cadastro Clientes", "Cadastro de Clientes"},
    {"Relatórios", "Relatórios"},
    {"Cadastro Usuários", "Cadastro de Usuários"},
    {"Configurações", "Configurações do Varunda"},
    {"Entrada Produtos", "Entrada de Produtos"},
    {"Backup", "Cópia de Segurança"},
    {"Sair", "Sair do Varunda"},
};

// Right-aligns the cells of the numeric columns, whatever row they are written into later.
class NumberColumns : public QStyledItemDelegate {
public:
    NumberColumns(std::initializer_list<int> columns, QObject* parent)
        : QStyledItemDelegate(parent), columns_(columns) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (columns_.contains(index.column()))
            option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }

private:
    QList<int> columns_;
};

QString ticketLine(const std::optional<QString>& text) {
    return text.value_or(QString()).leftJustified(48, ' ', true);
}

// A field that only shows data: disabled so it takes no typing, but drawn in the normal
// text colour so that it stays easy to read.
void makeDisplay(QLineEdit* field) {
    field->setEnabled(false);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Disabled, QPalette::Text, palette.color(QPalette::Active, QPalette::Text));
    field->setPalette(palette);
}

// A label that shows a value of the history, framed like a field.
QLabel* valueLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFrameShape(QFrame::StyledPanel);
    label->setFrameShadow(QFrame::Sunken);
    label->setMinimumWidth(90);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

QLabel* caption(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

template <typename T, typename... Args> T* named(const char* name, Args&&... args) {
    auto* widget = new T(std::forward<Args>(args)...);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Width for a number of characters of the field's own font, frame included.
int charsWide(const QWidget* field, int chars) {
    return field->fontMetrics().horizontalAdvance(QString(chars, QLatin1Char('0'))) + 14;
}

QTableWidget* makeGrid(const char* name, std::initializer_list<int> numberColumns, QWidget* parent) {
    auto* grid = named<QTableWidget>(name, parent);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setAlternatingRowColors(true);
    grid->setWordWrap(false);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->setItemDelegate(new NumberColumns(numberColumns, grid));
    return grid;
}

// Clears a grid down to its heading and one empty line. Widths come in twips, the unit the
// layout was first drawn in (15 to a pixel at 96 dpi), widened to the font in use so that
// the headings fit; the description column takes whatever room is left.
void resetGrid(QTableWidget* grid, const QStringList& headings, const QList<int>& twips,
               int descriptionColumn) {
    grid->clear();
    grid->setRowCount(0);
    grid->setColumnCount(int(headings.size()));
    grid->setHorizontalHeaderLabels(headings);
    QHeaderView* header = grid->horizontalHeader();
    const qreal fontScale = qMax(1.0, grid->fontMetrics().height() / 13.0);
    for (int c = 0; c < headings.size(); ++c) {
        const int fromTwips = qRound(twips[c] / 15.0 * fontScale);
        const int forHeading = header->fontMetrics().horizontalAdvance(headings[c]) + 16;
        header->setSectionResizeMode(c, c == descriptionColumn ? QHeaderView::Stretch
                                                               : QHeaderView::Interactive);
        grid->setColumnWidth(c, qMax(fromTwips, forHeading));
    }
    header->setMinimumSectionSize(30);
    grid->setRowCount(1);
    for (int c = 0; c < headings.size(); ++c)
        grid->setItem(0, c, new QTableWidgetItem());
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("a"));
    setWindowTitle(QStringLiteral("Varunda - Sistema de Controle de Tele Entrega"));
    buildToolbar();
    buildControls();
    arrangeTabOrder();
    // Published only once fully built: a load that throws must not leave a pointer to a
    // window that is never finished.
    load();
    current = this;
}

MainWindow::~MainWindow() {
    if (current == this)
        current = nullptr;
}

MainWindow* MainWindow::instance() {
    return current;
}

void MainWindow::buildToolbar() {
    Toolbar1 = named<QToolBar>("Toolbar1", this);
    Toolbar1->setMovable(false);
    Toolbar1->setFloatable(false);
    Toolbar1->setContextMenuPolicy(Qt::PreventContextMenu);
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Toolbar1->setIconSize(QSize(32, 32));
    for (int position = 1; position <= 8; ++position) {
        const ToolbarEntry& entry = toolbarEntries[position - 1];
        if (position == 8)
            Toolbar1->addSeparator();
        QAction* action = Toolbar1->addAction(toolbarIcon(position), QString::fromUtf8(entry.caption));
        action->setToolTip(QString::fromUtf8(entry.tooltip));
        action->setObjectName(QStringLiteral("Toolbar1_%1").arg(position));
        connect(action, &QAction::triggered, this, [this, position] { toolbarClick(position); });
        toolbarButtons_[position - 1] = action;
    }
    addToolBar(Qt::TopToolBarArea, Toolbar1);
}

void MainWindow::buildControls() {
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(10, 8, 10, 10);
    outer->setSpacing(8);

    // The customer key, where every call starts.
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    // Area code and a nine-digit mobile number.
    fon = named<MaskedEdit>("fon", QStringLiteral("###########"));
    QFont keyFont = fon->font();
    keyFont.setPointSizeF(keyFont.pointSizeF() * 1.4);
    keyFont.setBold(true);
    fon->setFont(keyFont);
    fon->setFixedWidth(charsWide(fon, 12));
    Label1 = named<QLabel>("Label1", QStringLiteral("Fone:"));
    Label1->setFont(keyFont);
    Label1->setBuddy(fon);
    Command4 = named<QPushButton>("Command4", QStringLiteral("Novo Pedido"));
    Command5 = named<QPushButton>("Command5", QStringLiteral("Consulta"));
    for (QPushButton* button : {Command4, Command5}) {
        button->setMinimumHeight(fon->sizeHint().height());
        button->setMinimumWidth(110);
        button->setAutoDefault(false);
    }
    connect(Command4, &QPushButton::clicked, this, &MainWindow::novoPedido);
    connect(Command5, &QPushButton::clicked, this, &MainWindow::consulta);
    top->addWidget(Label1);
    top->addWidget(fon);
    top->addSpacing(12);
    top->addWidget(Command4);
    top->addWidget(Command5);
    top->addStretch(1);
    outer->addLayout(top);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(10);
    auto* left = new QVBoxLayout;
    left->setSpacing(8);

    // "Dados do Cliente"
    Frame1 = named<QGroupBox>("Frame1", QStringLiteral("Dados do Cliente"));
    nom = named<QLineEdit>("nom", Frame1);
    ende = named<QLineEdit>("ende", Frame1);
    bai = named<QLineEdit>("bai", Frame1);
    cep = named<QLineEdit>("cep", Frame1);
    cid = named<QLineEdit>("cid", Frame1);
    dat = named<QLineEdit>("dat", Frame1);
    for (QLineEdit* field : {nom, ende, bai, cep, cid, dat})
        makeDisplay(field);
    cep->setFixedWidth(charsWide(cep, 10));
    dat->setFixedWidth(charsWide(dat, 6));
    cod_cli = named<QLineEdit>("cod_cli", Frame1);
    cod_cli->setEnabled(false);
    cod_cli->setVisible(false);
    {
        auto* grid = new QGridLayout(Frame1);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(6);
        grid->addWidget(caption(QStringLiteral("Nome:"), nom, Frame1), 0, 0);
        grid->addWidget(nom, 0, 1, 1, 3);
        grid->addWidget(caption(QStringLiteral("Endereço:"), ende, Frame1), 1, 0);
        grid->addWidget(ende, 1, 1, 1, 3);
        grid->addWidget(caption(QStringLiteral("Bairro:"), bai, Frame1), 2, 0);
        grid->addWidget(bai, 2, 1);
        grid->addWidget(caption(QStringLiteral("CEP:"), cep, Frame1), 2, 2, Qt::AlignRight);
        grid->addWidget(cep, 2, 3);
        grid->addWidget(caption(QStringLiteral("Cidade/Est.:"), cid, Frame1), 3, 0);
        grid->addWidget(cid, 3, 1);
        grid->addWidget(caption(QStringLiteral("Dia/mês aniv.:"), dat, Frame1), 3, 2, Qt::AlignRight);
        grid->addWidget(dat, 3, 3, Qt::AlignLeft);
        grid->setColumnStretch(1, 1);
    }
    left->addWidget(Frame1);

    // "Pedido"
    Frame2 = named<QGroupBox>("Frame2", QStringLiteral("Pedido"));
    // Eight positions, as in the product register: a longer code must never be cut into
    // another product's code.
    cod_pro = named<MaskedEdit>("cod_pro", QStringLiteral("########"), QLatin1Char(' '), Frame2);
    cod_pro->setFixedWidth(charsWide(cod_pro, 9));
    pro = named<QComboBox>("pro", Frame2);
    pro->setEditable(false);
    pro->setMaxVisibleItems(20);
    pro->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    pro->setMinimumContentsLength(16);
    cod = named<QComboBox>("cod", Frame2);
    valor = named<QComboBox>("valor", Frame2);
    for (QComboBox* hidden : {cod, valor}) {
        hidden->setEnabled(false);
        hidden->setVisible(false);
    }
    qua = named<QLineEdit>("qua", Frame2);
    qua->setMaxLength(4);
    qua->setAlignment(Qt::AlignRight);
    qua->setFixedWidth(charsWide(qua, 6));
    Command1 = named<QPushButton>("Command1", QStringLiteral("Inserir"), Frame2);
    Command2 = named<QPushButton>("Command2", QStringLiteral("Remover"), Frame2);
    grid1 = makeGrid("grid1", {0, 3, 4}, Frame2);
    grid1->setMinimumHeight(120);
    tax = named<QLineEdit>("tax", Frame2);
    tax->setAlignment(Qt::AlignRight);
    tax->setFixedWidth(charsWide(tax, 9));
    dat_ped = named<MaskedEdit>("dat_ped", QStringLiteral("##/##/####"), QLatin1Char(' '), Frame2);
    dat_ped->setFixedWidth(charsWide(dat_ped, 11));
    hor = named<MaskedEdit>("hor", QStringLiteral("##:##:##"), QLatin1Char('_'), Frame2);
    hor->setFixedWidth(charsWide(hor, 9));
    num = named<QLineEdit>("num", Frame2);
    makeDisplay(num);
    num->setAlignment(Qt::AlignRight);
    num->setFixedWidth(charsWide(num, 9));
    obs = named<QLineEdit>("obs", Frame2);
    obs->setMaxLength(40); // the column's width: a longer remark could never be stored
    total = named<QLineEdit>("total", Frame2);
    makeDisplay(total);
    total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    {
        QFont big = total->font();
        big.setBold(true);
        big.setPointSizeF(big.pointSizeF() * 1.5);
        total->setFont(big);
        total->setFixedWidth(charsWide(total, 11));
        QPalette palette = total->palette();
        palette.setColor(QPalette::Disabled, QPalette::Text, QColor(20, 60, 140));
        total->setPalette(palette);
    }
    Option1 = named<QRadioButton>("Option1", QStringLiteral("Bobina 48 colunas"), Frame2);
    Option2 = named<QRadioButton>("Option2", QStringLiteral("Papel Ofício / A4"), Frame2);
    Option3 = named<QRadioButton>("Option3", QStringLiteral("Papel  Tamanho Personalizado"), Frame2);
    Option4 = named<QRadioButton>("Option4", QStringLiteral("Sem Impressora"), Frame2);
    printOptions_ = new QButtonGroup(this);
    printOptions_->addButton(Option1, 1);
    printOptions_->addButton(Option2, 2);
    printOptions_->addButton(Option3, 3);
    printOptions_->addButton(Option4, 4);
    Command3 = named<QPushButton>("Command3", QStringLiteral("Gravar e Imprimir"), Frame2);
    {
        QFont strong = Command3->font();
        strong.setBold(true);
        Command3->setFont(strong);
        Command3->setMinimumSize(150, 44);
    }
    for (QPushButton* button : {Command1, Command2, Command3}) {
        button->setAutoDefault(false);
        button->setMinimumWidth(qMax(button->minimumWidth(), 90));
    }
    {
        auto* frame = new QVBoxLayout(Frame2);
        frame->setSpacing(8);

        auto* entry = new QHBoxLayout;
        entry->setSpacing(6);
        // In the order the operator types a line: quantity, code, then the product.
        entry->addWidget(caption(QStringLiteral("Quantidade:"), qua, Frame2));
        entry->addWidget(qua);
        entry->addSpacing(8);
        entry->addWidget(caption(QStringLiteral("Código:"), cod_pro, Frame2));
        entry->addWidget(cod_pro);
        entry->addSpacing(8);
        entry->addWidget(caption(QStringLiteral("Produto:"), pro, Frame2));
        entry->addWidget(pro, 1);
        frame->addLayout(entry);

        auto* lines = new QHBoxLayout;
        lines->setSpacing(8);
        lines->addWidget(grid1, 1);
        auto* lineButtons = new QVBoxLayout;
        lineButtons->addWidget(Command1);
        lineButtons->addWidget(Command2);
        lineButtons->addStretch(1);
        lines->addLayout(lineButtons);
        frame->addLayout(lines, 1);

        // Rows kept short so that the history beside them keeps room at 1024x768.
        auto* fields = new QHBoxLayout;
        fields->setSpacing(6);
        fields->addWidget(caption(QStringLiteral("Data:"), dat_ped, Frame2));
        fields->addWidget(dat_ped);
        fields->addSpacing(10);
        fields->addWidget(caption(QStringLiteral("Hora:"), hor, Frame2));
        fields->addWidget(hor);
        fields->addSpacing(10);
        fields->addWidget(caption(QStringLiteral("Nº Pedido:"), num, Frame2));
        fields->addWidget(num);
        fields->addStretch(1);
        frame->addLayout(fields);

        auto* remark = new QHBoxLayout;
        remark->setSpacing(6);
        remark->addWidget(caption(QStringLiteral("Obs.:"), obs, Frame2));
        remark->addWidget(obs, 1);
        frame->addLayout(remark);

        auto* amounts = new QHBoxLayout;
        amounts->setSpacing(6);
        amounts->addWidget(caption(QStringLiteral("Taxa Entrega:"), tax, Frame2));
        amounts->addWidget(tax);
        amounts->addStretch(1);
        auto* totalCaption = caption(QStringLiteral("Total:"), total, Frame2);
        QFont bold = totalCaption->font();
        bold.setBold(true);
        totalCaption->setFont(bold);
        amounts->addWidget(totalCaption);
        amounts->addWidget(total);
        frame->addLayout(amounts);

        auto* finish = new QHBoxLayout;
        auto* options = new QGridLayout;
        options->setHorizontalSpacing(16);
        options->setVerticalSpacing(4);
        options->addWidget(Option1, 0, 0);
        options->addWidget(Option2, 0, 1);
        options->addWidget(Option3, 1, 0);
        options->addWidget(Option4, 1, 1);
        finish->addLayout(options);
        finish->addStretch(1);
        finish->addWidget(Command3, 0, Qt::AlignBottom);
        frame->addLayout(finish);
    }
    left->addWidget(Frame2, 1);
    columns->addLayout(left, 4);

    // "Pedidos Anteriores do Cliente"
    Frame3 = named<QGroupBox>("Frame3", QStringLiteral("Pedidos Anteriores do Cliente"));
    lab_num = valueLabel("lab_num", Frame3);
    lab_dat = valueLabel("lab_dat", Frame3);
    lab_tot = valueLabel("lab_tot", Frame3);
    grid2 = makeGrid("grid2", {0, 3}, Frame3);
    lab_dat_atu = valueLabel("lab_dat_atu", Frame3);
    lab_tax_atu = valueLabel("lab_tax_atu", Frame3);
    lab_tot_atu = valueLabel("lab_tot_atu", Frame3);
    lab_obs_atu = valueLabel("lab_obs_atu", Frame3);
    lab_obs_atu->setWordWrap(true);
    lab_obs_atu->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lab_obs_atu->setMinimumHeight(2 * lab_obs_atu->fontMetrics().lineSpacing() + 8);
    lab_obs_atu->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    for (QLabel* amount : {lab_tot, lab_tax_atu, lab_tot_atu})
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ante = named<QPushButton>("ante", QStringLiteral("Anterior"), Frame3);
    prox = named<QPushButton>("prox", QStringLiteral("Próximo"), Frame3);
    for (QPushButton* arrowButton : {ante, prox}) {
        arrowButton->setAutoDefault(false);
        arrowButton->setEnabled(false);
    }
    ante->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    prox->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    prox->setLayoutDirection(Qt::RightToLeft); // arrow after the text
    {
        auto* frame = new QVBoxLayout(Frame3);
        frame->setSpacing(8);
        auto* summary = new QGridLayout;
        summary->setHorizontalSpacing(8);
        summary->setVerticalSpacing(4);
        summary->addWidget(new QLabel(QStringLiteral("Nº de Pedidos Realizados:"), Frame3), 0, 0);
        summary->addWidget(lab_num, 0, 1);
        summary->addWidget(new QLabel(QStringLiteral("Data do Último Pedido:"), Frame3), 1, 0);
        summary->addWidget(lab_dat, 1, 1);
        summary->addWidget(new QLabel(QStringLiteral("Total do Último Pedido:"), Frame3), 2, 0);
        summary->addWidget(lab_tot, 2, 1);
        summary->setColumnStretch(1, 1);
        frame->addLayout(summary);
        frame->addWidget(grid2, 1);

        auto* detail = new QGridLayout;
        detail->setHorizontalSpacing(8);
        detail->setVerticalSpacing(4);
        detail->addWidget(new QLabel(QStringLiteral("Data:"), Frame3), 0, 0);
        detail->addWidget(lab_dat_atu, 0, 1);
        detail->addWidget(new QLabel(QStringLiteral("Taxa:"), Frame3), 0, 2);
        detail->addWidget(lab_tax_atu, 0, 3);
        detail->addWidget(new QLabel(QStringLiteral("Total:"), Frame3), 1, 2);
        detail->addWidget(lab_tot_atu, 1, 3);
        detail->addWidget(new QLabel(QStringLiteral("Obs.:"), Frame3), 2, 0, Qt::AlignTop);
        detail->addWidget(lab_obs_atu, 2, 1, 1, 3);
        detail->setColumnStretch(1, 1);
        detail->setColumnStretch(3, 1);
        frame->addLayout(detail);

        auto* browse = new QHBoxLayout;
        browse->addStretch(1);
        browse->addWidget(ante);
        browse->addWidget(prox);
        frame->addLayout(browse);
    }
    // "Chamadas": a few rows are enough, calls are taken as they come.
    Frame4 = named<QGroupBox>("Frame4", QStringLiteral("Chamadas (F3 atende)"));
    chamadas = named<QListWidget>("chamadas", Frame4);
    chamadas->setFixedHeight(3 * (chamadas->fontMetrics().height() + 6) + 6);
    chamadas->setSelectionMode(QAbstractItemView::SingleSelection);
    chamadas->setAccessibleName(Frame4->title());
    lab_bina = named<QLabel>("lab_bina", Frame4);
    {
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
    }
    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    right->addWidget(Frame4);
    right->addWidget(Frame3, 1);
    columns->addLayout(right, 3);
    outer->addLayout(columns, 1);

    setCentralWidget(central);
    connectControls();
}

void MainWindow::connectControls() {
    NumericKeyFilter::install(qua);
    NumericKeyFilter::install(tax);
    for (QObject* watched : std::initializer_list<QObject*>{fon, qua, cod_pro, tax, grid1})
        watched->installEventFilter(this);

    connect(pro, &QComboBox::currentIndexChanged, this, [this](int index) { selectProduct(index); });
    connect(cod, &QComboBox::currentIndexChanged, this, [this](int index) { selectProduct(index); });
    connect(Command1, &QPushButton::clicked, this, &MainWindow::insere);
    connect(Command2, &QPushButton::clicked, this, &MainWindow::remove);
    connect(Command3, &QPushButton::clicked, this, &MainWindow::grava);
    connect(grid1, &QTableWidget::cellClicked, this, [this](int row, int) { gridClicked(row); });
    connect(ante, &QPushButton::clicked, this, [this] {
        if (historicoPos_ > 0) {
            --historicoPos_;
            atualiza_setas();
        }
    });
    connect(prox, &QPushButton::clicked, this, [this] {
        if (historicoPos_ >= 0 && historicoPos_ + 1 < historico_.size()) {
            ++historicoPos_;
            atualiza_setas();
        }
    });

    // From anywhere in the window, so that a caller's order needs no mouse.
    Command4->setToolTip(QStringLiteral("Novo Pedido (F2)"));
    Command3->setToolTip(QStringLiteral("Gravar e Imprimir (F12)"));
    auto* novo = new QShortcut(QKeySequence(Qt::Key_F2), this);
    connect(novo, &QShortcut::activated, Command4, &QPushButton::click);
    auto* atende = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(atende, &QShortcut::activated, this, &MainWindow::atende_chamada);
    connect(chamadas, &QListWidget::itemDoubleClicked, this, [this] { atende_chamada(); });
    auto* repete = new QShortcut(QKeySequence(Qt::Key_F4), this);
    connect(repete, &QShortcut::activated, this, &MainWindow::repete_ultimo_pedido);
    expiraChamadas_ = new QTimer(this);
    expiraChamadas_->setInterval(15000);
    connect(expiraChamadas_, &QTimer::timeout, this, &MainWindow::expira_chamadas);
    expiraChamadas_->start();
    auto* gravar = new QShortcut(QKeySequence(Qt::Key_F12), this);
    connect(gravar, &QShortcut::activated, this, [this] {
        if (!Command3->isEnabled())
            return;
        // Leaving the field in use first runs what leaving it does (the fee, the search).
        Command3->setFocus(Qt::ShortcutFocusReason);
        Command3->click();
    });
}

void MainWindow::arrangeTabOrder() {
    // A line is typed as quantity, Tab, code, Tab (to "Inserir"), Space.
    const QList<QWidget*> order{fon,      qua,      cod_pro,  pro,     Command1, Command2, grid1,   tax,
                                dat_ped,  hor,      obs,      Option1, Option2,  Option3,  Option4, Command3,
                                Command4, Command5, chamadas, grid2,   ante,     prox};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void MainWindow::load() {
    zera_grid();
    zera_grid2();
    carrega_produtos();
    // Desks sharing a database hear of each other's catalogue changes within half a second.
    if (const auto& db = session().base_dados; db && db->isShared()) {
        try {
            db->listen(QStringLiteral("produtos"));
            db->listen(QStringLiteral("chamadas"));
            otherDesks_ = new QTimer(this);
            connect(otherDesks_, &QTimer::timeout, this, &MainWindow::hearOtherDesks);
            otherDesks_->start(500);
        } catch (const db::Error& e) {
            qWarning("Avisos das outras estações: %s", e.what());
        }
    }
    showNow();
    readSettings();
    tax->setText(session().settings.taxa.format(u"###,##0.00"));
    Label1->setText(session().keyCaption);
}

void MainWindow::readSettings() {
    RunSettings& settings = session().settings;
    const auto& db = session().base_dados;
    if (!db)
        return;
    auto row = db->query(QStringLiteral("select * from geral"));
    if (!row.next())
        return;
    linhas = {ticketLine(row.text(u"linha1")), ticketLine(row.text(u"linha2")),
              ticketLine(row.text(u"linha3")), ticketLine(row.text(u"linha4"))};
    settings.impressora = int(row.integer(u"impressora").value_or(0));
    selectPrintOption(settings.impressora);
    settings.taxa = row.money(u"taxa").value_or(Money());
    settings.moeda = int(row.integer(u"moeda").value_or(0));
    settings.cotacao = row.money(u"cotacao").value_or(Money());
    settings.ddd_local = row.text(u"ddd_local").value_or(QString());
    settings.bina_fonte = row.text(u"bina_fonte").value_or(QString());
    settings.bina_endereco = row.text(u"bina_endereco").value_or(QString());
    settings.bina_inicio = row.text(u"bina_inicio").value_or(QString());
    settings.cupom.cupom_protocolo = int(row.integer(u"cupom_protocolo").value_or(0));
    settings.cupom.cupom_porta = row.text(u"cupom_porta").value_or(QString());
    settings.cupom.cupom_corte = row.boolean(u"cupom_corte").value_or(false);
    settings.cupom.cupom_gaveta = row.boolean(u"cupom_gaveta").value_or(false);
}

void MainWindow::carrega_produtos() {
    syncingPickers_ = true;
    valor->clear();
    cod->clear();
    pro->clear();
    valor->addItem(QStringLiteral("0"), QVariant::fromValue<qlonglong>(0));
    cod->addItem(QStringLiteral("0"));
    pro->addItem(Placeholder);
    if (const auto& db = session().base_dados) {
        auto rows = db->query(
            QStringLiteral("select codigo,produto,valor from produtos order by produto collate ptbr"));
        while (rows.next()) {
            const Money price = rows.money(u"valor").value_or(Money());
            cod->addItem(QString::number(rows.integer(u"codigo").value_or(0)));
            pro->addItem(rows.text(u"produto").value_or(QString()));
            valor->addItem(quantityText(price), QVariant::fromValue<qlonglong>(price.raw()));
        }
    }
    syncingPickers_ = false;
    selectProduct(0);
}

void MainWindow::hearOtherDesks() {
    const auto& db = session().base_dados;
    if (!db)
        return;
    bool catalogue = false;
    for (const auto& notice : db->notifications()) {
        if (notice.channel == QLatin1String("produtos")) {
            catalogue = true;
            continue;
        }
        if (notice.channel != QLatin1String("chamadas"))
            continue;
        // This desk hears its own news too: a call it already lists, or has taken, is left alone.
        const QStringList parts = notice.payload.split(QLatin1Char('\t'));
        if (parts.size() == 4 && parts[0] == QLatin1String("nova") && !filaChamadas_.contains(parts[1])) {
            QDateTime arrived = QDateTime::fromString(parts[2], Qt::ISODate);
            if (!arrived.isValid())
                arrived = QDateTime(Services::clock().today(), Services::clock().now());
            recebeChamada(parts[3], arrived, parts[1]);
        } else if (parts.size() == 2 && parts[0] == QLatin1String("atendida") &&
                   filaChamadas_.remove(parts[1])) {
            mostra_chamadas();
        }
    }
    if (!catalogue)
        return;
    const QString picked = cod->currentText();
    try {
        carrega_produtos();
    } catch (const db::Error& e) {
        qWarning("Produtos não relidos: %s", e.what());
        return;
    }
    const int again = cod->findText(picked);
    if (again > 0)
        selectProduct(again);
}

int MainWindow::printOption() const {
    return qMax(0, printOptions_->checkedId());
}

void MainWindow::selectPrintOption(int option) {
    if (QAbstractButton* button = printOptions_->button(option)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group refuses to uncheck its last button.
    printOptions_->setExclusive(false);
    for (QAbstractButton* button : printOptions_->buttons())
        button->setChecked(false);
    printOptions_->setExclusive(true);
}

void MainWindow::showNow() {
    dat_ped->setText(formatDate(Services::clock().today()));
    hor->setText(formatTime(Services::clock().now()));
}

void MainWindow::zera_grid() {
    resetGrid(grid1,
              {QStringLiteral("Qtde."), QStringLiteral("Cód."), QStringLiteral("Descrição"),
               QStringLiteral("Unit."), QStringLiteral("Total")},
              {500, 600, 2720, 1000, 1000}, 2);
    pedido.clearLines();
    linhasPendentes_ = false;
}

void MainWindow::zera_grid2() {
    resetGrid(grid2,
              {QStringLiteral("Quantidade"), QStringLiteral("Código"), QStringLiteral("Descrição"),
               QStringLiteral("Valor Total")},
              {1000, 800, 3020, 1000}, 2);
}

void MainWindow::limpa_pedido() {
    fon->clear();
    for (QLineEdit* field : {cod_cli, nom, ende, bai, cid, cep, dat, qua})
        field->clear();

    selectProduct(0);

    showNow();
    tax->setText(session().settings.taxa.format(u"##0.00"));

    // The lines go with the grid (zera_grid); the total shows again with the next line.
    total->clear();

    for (QLabel* label : {lab_tot, lab_dat, lab_num, lab_dat_atu, lab_tax_atu, lab_tot_atu, lab_obs_atu})
        label->clear();
    zera_grid2();
    ante->setEnabled(false);
    prox->setEnabled(false);

    num->clear();
    pedido.setNumero(0);
}

void MainWindow::novoPedido() {
    limpa_pedido();
    zera_grid();
    Command1->setEnabled(true);
    Command2->setEnabled(true);
    Command3->setEnabled(true);
    fon->setFocus();
}

void MainWindow::consulta() {
    if (consultaHandler_)
        consultaHandler_();
}

QAction* MainWindow::toolbarButton(int position) const {
    if (position < 1 || position > 8)
        return nullptr;
    return toolbarButtons_[position - 1];
}

void MainWindow::setToolbarHandler(int position, std::function<void()> handler) {
    if (position >= 1 && position <= 7)
        toolbarHandlers_[position - 1] = std::move(handler);
}

void MainWindow::setConsultaHandler(std::function<void()> handler) {
    consultaHandler_ = std::move(handler);
}

void MainWindow::toolbarClick(int position) {
    if (position == 8) {
        Services::programEnd().end();
        return;
    }
    if (const auto& handler = toolbarHandlers_[position - 1])
        handler();
}

void MainWindow::applyRights(const AccessRights& rights) {
    for (int position = 1; position <= 7; ++position)
        toolbarButtons_[position - 1]->setEnabled(rights.toolbarEnabled(position));
    toolbarButtons_[7]->setEnabled(true);

    if (rights.noUsers) {
        for (QWidget* w : std::initializer_list<QWidget*>{Command4, Command5, fon, Frame1, Frame2, Frame3})
            w->setEnabled(false);
    } else if (!rights.deskAllowed()) {
        for (QWidget* w : std::initializer_list<QWidget*>{Command1, Command2, Command3, Command4, Command5,
                                                          fon, Frame1, Frame2, Frame3})
            w->setEnabled(false);
    }
}

void MainWindow::setKeyCaption(const QString& text) {
    Label1->setText(text);
}

void MainWindow::setFeeText(const QString& text) {
    tax->setText(text);
}

void MainWindow::callerIdChanged() {
    bina_.reset();
    if (callerIdFactory_)
        bina_ = callerIdFactory_(session().settings);
    if (!bina_) {
        lab_bina->setText(QStringLiteral("Bina: desligada."));
        return;
    }
    connect(bina_.get(), &CallerIdSource::callArrived, this, &MainWindow::chegaChamada);
    connect(bina_.get(), &CallerIdSource::stateChanged, lab_bina, &QLabel::setText);
    bina_->start();
}

void MainWindow::setCallerIdFactory(CallerIdFactory factory) {
    callerIdFactory_ = std::move(factory);
    callerIdChanged();
}

void MainWindow::showDesk() {
    const QScreen* screen = this->screen();
    const QSize room = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    if (room.width() <= 1024 || room.height() <= 768) {
        showMaximized();
    } else {
        resize(qMin(1180, room.width()), qMin(820, room.height()));
        show();
    }
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The desk is the last window of the run: closing it ends the program.
    event->accept();
    Services::programEnd().end();
}

// ---- Links to other windows --------------------------------------------------------------

void MainWindow::setCustomerRegisterLauncher(CustomerRegisterLauncher* launcher) {
    customerRegister_ = launcher;
}

void MainWindow::setOrderPrinter(OrderPrinter* printer) {
    printer_ = printer;
}

// ---- Field events -------------------------------------------------------------------------

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusOut) {
        // Another window or a popup taking the focus is not the operator leaving the field.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return false;
        if (watched == fon) {
            // Searched once the focus has settled, so that the message and the customer
            // register never open in the middle of a focus change.
            searchPending_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (searchPending_)
                        procura_cliente();
                },
                Qt::QueuedConnection);
        } else if (watched == cod_pro) {
            codProLeft(false);
        } else if (watched == tax) {
            taxLeft();
        }
        return false;
    }
    if (type == QEvent::FocusIn) {
        if (watched == fon) {
            fon->selectAll();
        } else if (watched == cod_pro) {
            cod_pro->selectAll();
        } else if (watched == qua) {
            // A number nobody has: the order waits for the customer.
            if (session().cliente_novo && !searchPending_)
                fon->setFocus(Qt::OtherFocusReason);
            else
                qua->selectAll();
        }
        return false;
    }
    if (type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == cod_pro && key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
            codProLeft(true);
            return QApplication::focusWidget() == Command1;
        }
        if (watched == grid1 && key->key() == Qt::Key_Delete && Command2->isEnabled()) {
            const int line = qMax(0, grid1->currentRow()) + 1;
            remove();
            grid1->setCurrentCell(line >= 2 ? line - 2 : 0, 0);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Customer lookup and history ----------------------------------------------------------

void MainWindow::procura_cliente() {
    searchPending_ = false;
    const QString fone = fon->digits();
    if (fone.isEmpty())
        return;
    const auto& db = session().base_dados;
    if (!db)
        return;
    OrderStore store(*db);
    const std::optional<Customer> customer = store.procuraCliente(fone, session().settings.ddd_local);
    if (!customer) {
        Services::messages().information(this, QStringLiteral("Cliente não cadastrado. Cadastre-o agora."));
        session().cliente_novo = true;
        foneHolder_ = fone;
        // A fresh order for the new caller: neither the earlier customer nor an order
        // stored for them may go on with it.
        limpa_cliente();
        zera_grid();
        pedido.setNumero(0);
        num->clear();
        total->clear();
        if (customerRegister_) {
            try {
                customerRegister_->openCustomerRegister(foneHolder_);
            } catch (const std::exception& e) {
                qWarning("Cadastro de clientes: %s", e.what());
            }
        }
        fon->setFocus(Qt::OtherFocusReason);
        return;
    }
    session().cliente_novo = false;
    mostra_cliente(*customer);
    carrega_historico(customer->codigo);
    qua->setFocus(Qt::OtherFocusReason);
    // Leaving fon for qua just now (a call answered while fon had the focus) is no new search.
    searchPending_ = false;
}

void MainWindow::mostra_cliente(const Customer& customer) {
    cod_cli->setText(QString::number(customer.codigo));
    nom->setText(customer.nome);
    ende->setText(customer.endereco);
    bai->setText(customer.bairro);
    cep->setText(customer.cep);
    cid->setText(customer.cidade);
    dat->setText(customer.data_aniv ? formatDayMonth(*customer.data_aniv) : QString());
}

// Takes the customer and their history off the window.
void MainWindow::limpa_cliente() {
    for (QLineEdit* field : {cod_cli, nom, ende, bai, cep, cid, dat})
        field->clear();
    historico_.clear();
    historicoPos_ = -1;
    for (QLabel* label : {lab_num, lab_dat, lab_tot, lab_dat_atu, lab_tax_atu, lab_tot_atu, lab_obs_atu})
        label->clear();
    zera_grid2();
    ante->setEnabled(false);
    prox->setEnabled(false);
}

// The one routine that shows a customer's earlier orders, for the search and for an order
// brought back by order maintenance alike.
void MainWindow::carrega_historico(std::int64_t cod_cli) {
    const auto& db = session().base_dados;
    historico_ = db ? OrderStore(*db).history(cod_cli) : QList<HistoryOrder>();
    if (historico_.isEmpty()) {
        historicoPos_ = -1;
        lab_num->setText(QStringLiteral("0"));
        for (QLabel* label : {lab_dat, lab_tot, lab_dat_atu, lab_tax_atu, lab_tot_atu, lab_obs_atu})
            label->clear();
        zera_grid2();
        ante->setEnabled(false);
        prox->setEnabled(false);
        return;
    }
    historicoPos_ = int(historico_.size()) - 1;
    const HistoryOrder& last = historico_.last();
    lab_num->setText(QString::number(historico_.size()));
    lab_dat->setText(last.data ? formatDate(*last.data) : QString());
    lab_tot->setText(last.total.format(u"##0.00"));
    atualiza_setas();
}

void MainWindow::atualiza_setas() {
    if (historicoPos_ < 0 || historicoPos_ >= historico_.size())
        return;
    const int p = historicoPos_ + 1;
    const int n = int(historico_.size());
    prox->setEnabled(p != n);
    ante->setEnabled(p != 1);
    const HistoryOrder& shown = historico_[historicoPos_];
    lab_dat_atu->setText(shown.data ? formatDate(*shown.data) : QString());
    lab_tax_atu->setText(shown.taxa.format(u"##0.00"));
    lab_tot_atu->setText(shown.total.format(u"###,##0.00"));
    lab_obs_atu->setText(shown.obs);
    mostra_itens();
}

void MainWindow::mostra_itens() {
    zera_grid2();
    const auto& db = session().base_dados;
    if (!db || historicoPos_ < 0 || historicoPos_ >= historico_.size())
        return;
    const QList<StoredItem> items = OrderStore(*db).items(historico_[historicoPos_].numero);
    if (items.isEmpty())
        return;
    grid2->setRowCount(int(items.size()));
    for (int r = 0; r < items.size(); ++r) {
        const StoredItem& item = items[r];
        const QString texts[] = {quantityText(item.qtde), QString::number(item.cod_pro), item.desc_pro,
                                 item.valor_tot.format(u"###,##0.00")};
        for (int c = 0; c < 4; ++c)
            grid2->setItem(r, c, new QTableWidgetItem(texts[c]));
    }
}

// ---- Order composition --------------------------------------------------------------------

// Keeps the pickers on one product: entry i of cod, pro and valor, and its code in cod_pro.
void MainWindow::selectProduct(int index) {
    if (syncingPickers_ || index < 0 || index >= cod->count())
        return;
    syncingPickers_ = true;
    cod->setCurrentIndex(index);
    pro->setCurrentIndex(index);
    valor->setCurrentIndex(index);
    syncingPickers_ = false;
    const QString code = index > 0 ? cod->itemText(index) : QString();
    cod_pro->setText(code.leftJustified(8, QLatin1Char(' ')));
}

// The code typed picks its product; compared as text, so 0012 is not 12.
void MainWindow::codProLeft(bool toInsert) {
    const QString typed = cod_pro->text().trimmed();
    const int index = typed.isEmpty() ? -1 : cod->findText(typed, Qt::MatchExactly);
    if (index > 0) {
        selectProduct(index);
        if (toInsert)
            Command1->setFocus(Qt::TabFocusReason);
    } else {
        selectProduct(0);
    }
}

std::optional<Product> MainWindow::chosenProduct() const {
    const int index = cod->currentIndex();
    if (index <= 0)
        return std::nullopt;
    return Product{cod->itemText(index).toLongLong(), pro->itemText(index),
                   Money::fromRaw(valor->itemData(index).toLongLong())};
}

void MainWindow::insere() {
    if (searchPending_)
        procura_cliente();
    pedido.setFee(feeValue(tax->text()));
    const RunSettings& settings = session().settings;
    if (const auto refusal = pedido.insere(qua->text(), chosenProduct(), settings.moeda, settings.cotacao)) {
        Services::messages().information(this, refusal->message);
        focusField(refusal->focus);
        return;
    }
    insere_item();
    qua->setText(QStringLiteral("  "));
    selectProduct(0);
    qua->setFocus(Qt::OtherFocusReason);
}

// Writes the line just added into the first free row of grid1, adding a row only when
// none is free, and shows the new total.
void MainWindow::insere_item() {
    linhasPendentes_ = true;
    mostra_linhas();
    const int row = int(pedido.lines().size()) - 1;
    grid1->setCurrentCell(row, 0);
    grid1->scrollToItem(grid1->item(row, 0), QAbstractItemView::PositionAtTop);
    mostra_total();
}

void MainWindow::remove() {
    const int row = qMax(0, grid1->currentRow());
    if (row >= pedido.lines().size()) {
        Services::messages().information(this, QStringLiteral("Item em branco."));
        return;
    }
    if (pedido.stored()) {
        if (const auto& db = session().base_dados) {
            try {
                OrderStore(*db).removeLine(pedido.numero(), pedido.lines()[row]);
            } catch (const db::Error& e) {
                qWarning("Remoção do item: %s", qPrintable(e.message()));
                Services::messages().exclamation(
                    this,
                    QStringLiteral("Não foi possível remover o item do pedido gravado. Nada foi alterado."));
                return;
            }
        }
    }
    pedido.remove(row);
    pedido.setFee(feeValue(tax->text()));
    mostra_linhas();
    mostra_total();
    grid1->scrollToTop();
}

void MainWindow::gridClicked(int row) {
    if (row < 0 || row >= pedido.lines().size())
        return;
    const OrderLine& line = pedido.lines()[row];
    cod_pro->setText(QString::number(line.cod_pro).leftJustified(8, QLatin1Char(' ')));
    qua->setText(quantityText(line.quantidade));
}

void MainWindow::taxLeft() {
    tax->setText(normalizaTaxa(tax->text()));
    pedido.setFee(feeValue(tax->text()));
    mostra_total();
}

// grid1 shows the lines from its first row; rows left free by removals stay, empty, for the
// next insertions.
void MainWindow::mostra_linhas() {
    const QList<OrderLine>& lines = pedido.lines();
    grid1->setRowCount(qMax(grid1->rowCount(), qMax(int(lines.size()), 1)));
    for (int r = 0; r < grid1->rowCount(); ++r) {
        QStringList texts(5);
        if (r < lines.size()) {
            const OrderLine& line = lines[r];
            texts = {quantityText(line.quantidade), QString::number(line.cod_pro), line.descricao,
                     line.unitario.format(u"##0.00"), line.total.format(u"##0.00")};
        }
        for (int c = 0; c < 5; ++c)
            grid1->setItem(r, c, new QTableWidgetItem(texts[c]));
    }
}

void MainWindow::mostra_total() {
    total->setText(pedido.total().format(u"###,##0.00"));
}

void MainWindow::focusField(DeskField field) {
    QWidget* target = nullptr;
    switch (field) {
    case DeskField::Quantidade:
        target = qua;
        break;
    case DeskField::CodPro:
        target = cod_pro;
        break;
    case DeskField::Taxa:
        target = tax;
        break;
    case DeskField::Data:
        target = dat_ped;
        break;
    case DeskField::Hora:
        target = hor;
        break;
    case DeskField::None:
        break;
    }
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

// ---- Calls --------------------------------------------------------------------------------

// The line is outside input: only the digits of a number ever reach the search.
void MainWindow::chegaChamada(const QString& raw) {
    const QString& ddd = session().settings.ddd_local;
    if (!normalizaNumero(raw, ddd))
        return;
    const QDateTime arrived(Services::clock().today(), Services::clock().now());
    const auto& db = session().base_dados;
    const bool shared = db && db->isShared();
    const QString id = shared ? QUuid::createUuid().toString(QUuid::WithoutBraces) : QString();
    recebeChamada(raw, arrived, id);
    // Every desk shows the call; the one that takes it removes it from the others.
    if (shared)
        avisaOutrasEstacoes(QStringLiteral("nova\t%1\t%2\t%3").arg(id, arrived.toString(Qt::ISODate), raw));
}

void MainWindow::avisaOutrasEstacoes(const QString& news) {
    try {
        if (const auto& db = session().base_dados)
            db->notify(QStringLiteral("chamadas"), news);
    } catch (const db::Error& e) {
        qWarning("Aviso às outras estações: %s", qPrintable(e.message()));
    }
}

void MainWindow::recebeChamada(const QString& raw, const QDateTime& arrived, const QString& id) {
    const QString& ddd = session().settings.ddd_local;
    const std::optional<CallerNumber> number = normalizaNumero(raw, ddd);
    if (!number)
        return;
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
}

void MainWindow::mostra_chamadas() {
    chamadas->clear();
    for (const WaitingCall& call : filaChamadas_.calls()) {
        QString text = call.arrived.time().toString(QStringLiteral("HH:mm")) + QStringLiteral("  ") +
                       call.number.shown();
        if (!call.nome.isEmpty())
            text += QStringLiteral("  ") + call.nome;
        chamadas->addItem(text);
    }
}

void MainWindow::expira_chamadas() {
    if (filaChamadas_.expire(QDateTime(Services::clock().today(), Services::clock().now())))
        mostra_chamadas();
}

bool MainWindow::pedidoEmAndamento() const {
    return linhasPendentes_ && !pedido.isEmpty();
}

void MainWindow::atende_chamada() {
    expira_chamadas();
    if (filaChamadas_.isEmpty() || !fon->isEnabled())
        return;
    if (pedidoEmAndamento()) {
        statusBar()->showMessage(
            QStringLiteral("A chamada aguarda: grave o pedido em andamento ou comece um novo (F2)."), 8000);
        return;
    }
    const WaitingCall call = *filaChamadas_.takeOldest();
    mostra_chamadas();
    if (!call.id.isEmpty())
        avisaOutrasEstacoes(QStringLiteral("atendida\t") + call.id);
    statusBar()->clearMessage();
    limpa_pedido();
    zera_grid();
    Command1->setEnabled(true);
    Command2->setEnabled(true);
    Command3->setEnabled(true);
    if (call.number.restricted) {
        // Nothing to search by: the operator asks and types the number.
        fon->setFocus(Qt::OtherFocusReason);
        return;
    }
    fon->setText(call.number.digits);
    procura_cliente();
}

// ---- The last order again -------------------------------------------------------------------

void MainWindow::repete_ultimo_pedido() {
    const auto& db = session().base_dados;
    if (!db || !Command1->isEnabled() || cod_cli->text().isEmpty() || historico_.isEmpty())
        return;
    if (!pedido.isEmpty()) {
        Services::messages().information(this, QStringLiteral("O pedido já tem itens."));
        return;
    }
    QStringList missing;
    QList<std::pair<Money, Product>> lines;
    try {
        OrderStore store(*db);
        for (const StoredItem& item : store.items(historico_.last().numero)) {
            if (const auto product = store.product(item.cod_pro))
                lines.append({item.qtde, *product});
            else
                missing << item.desc_pro;
        }
    } catch (const db::Error& e) {
        qWarning("Último pedido: %s", qPrintable(e.message()));
        Services::messages().exclamation(this, QStringLiteral("Não foi possível ler o último pedido."));
        return;
    }
    pedido.setFee(feeValue(tax->text()));
    const RunSettings& settings = session().settings;
    for (const auto& [qtde, product] : lines)
        pedido.insere(quantityText(qtde), product, settings.moeda, settings.cotacao);
    if (!pedido.isEmpty()) {
        insere_item();
        grid1->setCurrentCell(0, 0);
    }
    if (!missing.isEmpty())
        Services::messages().information(
            this, QStringLiteral("Produto(s) que não existe(m) mais, deixado(s) de fora: %1.")
                      .arg(missing.join(QStringLiteral(", "))));
    qua->setFocus(Qt::OtherFocusReason);
}

// ---- Saving -------------------------------------------------------------------------------

void MainWindow::grava() {
    if (searchPending_)
        procura_cliente();
    OrderHeader header;
    const SaveInput input{cod_cli->text(), tax->text(), dat_ped->text(), hor->text(), obs->text()};
    if (const auto refusal = pedido.confereGravacao(input, header)) {
        Services::messages().information(this, refusal->message);
        focusField(refusal->focus);
        return;
    }
    const auto& db = session().base_dados;
    if (!db)
        return;
    std::int32_t numero = 0;
    try {
        numero = OrderStore(*db).grava(pedido, header);
    } catch (const OrderGone& gone) {
        Services::messages().exclamation(
            this, QStringLiteral("O pedido nº %1 foi excluído e não existe mais. Nada foi gravado.")
                      .arg(gone.numero()));
        return;
    } catch (const db::Error& e) {
        qWarning("Gravação do pedido: %s", qPrintable(e.message()));
        Services::messages().exclamation(
            this, QStringLiteral("Não foi possível gravar o pedido. Nada foi gravado."));
        return;
    }
    pedido.setFee(header.taxa);
    pedido.setNumero(numero);
    linhasPendentes_ = false;
    mostra_total();
    num->setText(QString::number(numero));
    imprime();
}

void MainWindow::imprime() {
    const int option = printOption();
    if (option >= 1 && option <= 3) {
        if (printer_)
            printer_->imprime(pedido.numero(), option, this);
        return;
    }
    Services::messages().information(this, QStringLiteral("Dados gravados com sucesso."));
}

// ---- Order maintenance --------------------------------------------------------------------

bool MainWindow::retorna_pedido(std::int32_t numero) {
    const auto& db = session().base_dados;
    if (!db)
        return false;
    OrderStore store(*db);
    const std::optional<StoredOrder> stored = store.order(numero);
    if (!stored)
        return false;

    num->setText(QString::number(numero));
    tax->setText(stored->taxa.format(u"##0.00"));
    dat_ped->setText(stored->data ? formatDate(*stored->data) : QString());
    hor->setText(stored->hora ? formatTime(*stored->hora) : QString());
    obs->setText(stored->obs);

    if (const std::optional<Customer> customer = store.customerByCode(stored->cod_cli)) {
        mostra_cliente(*customer);
        carrega_historico(customer->codigo);
    } else {
        limpa_cliente();
    }

    zera_grid();
    QList<OrderLine> lines;
    for (const StoredItem& item : store.items(numero)) {
        OrderLine line;
        line.quantidade = item.qtde;
        line.cod_pro = item.cod_pro;
        line.descricao = item.desc_pro;
        line.unitario = item.valor_tot.dividedBy(item.qtde).value_or(Money());
        line.total = item.valor_tot;
        lines.append(line);
    }
    pedido.setLines(lines);
    pedido.setFee(stored->taxa);
    pedido.setNumero(numero);
    linhasPendentes_ = false;
    mostra_linhas();
    mostra_total();

    // Shown for viewing only, until "Novo Pedido".
    Command1->setEnabled(false);
    Command2->setEnabled(false);
    Command3->setEnabled(false);
    return true;
}

} // namespace varunda
