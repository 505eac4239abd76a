// The desk's toolbar, menus and where its panels stand; what they do is in mainwindow.cpp.
#include "mainwindow.h"

#include "backupreminder.h"
#include "customerpanel.h"
#include "database.h"
#include "deliveryboard.h"
#include "districtfees.h"
#include "maskededit.h"
#include "orderpanel.h"
#include "orderstore.h"
#include "programlog.h"
#include "progress.h"
#include "schema.h"
#include "services.h"
#include "session.h"
#include "storedorderpanel.h"
#include "toolbaricons.h"
#include "widgets.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <initializer_list>

namespace varunda {

namespace {

// One toolbar position: the caption shown under the icon and the tooltip, both UTF-8 literals
// because they carry accents.
struct ToolbarEntry {
    const char* caption;
    const char* tooltip;
};

// Indexed by position - 1. The deliveries button has no row here; it is inserted just before
// position 8.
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

} // namespace

// Fills toolbarButtons_ and toolbarEntregas, which buildMenus reads directly, so this must run
// before it.
void MainWindow::buildToolbar() {
    Toolbar1 = named<QToolBar>("Toolbar1", this);
    Toolbar1->setMovable(false);
    Toolbar1->setFloatable(false);
    Toolbar1->setContextMenuPolicy(Qt::PreventContextMenu);
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Toolbar1->setIconSize(QSize(32, 32));
    for (int position = 1; position <= 8; ++position) {
        const ToolbarEntry& entry = toolbarEntries[position - 1];
        // On the toolbar the result is positions 1 to 7, then Entregas, a separator, and position
        // 8 last.
        if (position == 8) {
            // The board sits with the windows of the day's work, before leaving.
            toolbarEntregas = Toolbar1->addAction(toolbarIcon(9), QStringLiteral("Entregas"));
            toolbarEntregas->setToolTip(QStringLiteral("Entregas (F6)"));
            toolbarEntregas->setObjectName(QStringLiteral("Toolbar1_entregas"));
            Toolbar1->addSeparator();
        }
        QAction* action = Toolbar1->addAction(toolbarIcon(position), QString::fromUtf8(entry.caption));
        action->setToolTip(QString::fromUtf8(entry.tooltip));
        // The names run from "Toolbar1_1" to "Toolbar1_8"; the deliveries button has its own name
        // and is not in toolbarButtons_.
        action->setObjectName(QStringLiteral("Toolbar1_%1").arg(position));
        // The position is captured by value, so each button reports its own number to
        // toolbarClick.
        connect(action, &QAction::triggered, this, [this, position] { toolbarClick(position); });
        toolbarButtons_[position - 1] = action;
    }
    addToolBar(Qt::TopToolBarArea, Toolbar1);
}

// Each toolbar position's item follows its button's rights: disabled or hidden alike.
void MainWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    // The object name is taken as Latin-1 and the title as UTF-8; the & in a title marks its Alt
    // mnemonic.
    auto menu = [bar](const char* name, const char* title) {
        QMenu* m = bar->addMenu(QString::fromUtf8(title));
        m->setObjectName(QLatin1String(name));
        return m;
    };
    menuCadastros = menu("menuCadastros", "&Cadastros");
    menuMovimento = menu("menuMovimento", "&Movimento");
    menuRelatorios = menu("menuRelatorios", "&Relatórios");
    menuUtilitarios = menu("menuUtilitarios", "&Utilitários");
    menuAjuda = menu("menuAjuda", "A&juda");

    // The item forwards its trigger to the button, so toolbarClick runs once with the same
    // position whichever of the two is used. Only later changes to the button's enabled or visible
    // state are copied to the item, so rights must be applied after this.
    auto toolbarItem = [this](QMenu* m, int position, const char* text) {
        QAction* button = toolbarButtons_[position - 1];
        QAction* item = m->addAction(button->icon(), QString::fromUtf8(text));
        item->setObjectName(QStringLiteral("menu_%1").arg(position));
        item->setStatusTip(button->toolTip());
        connect(item, &QAction::triggered, button, &QAction::trigger);
        connect(button, &QAction::enabledChanged, item, &QAction::setEnabled);
        // visibleChanged carries no value, so the lambda reads the button's current visibility.
        connect(button, &QAction::visibleChanged, item,
                [item, button] { item->setVisible(button->isVisible()); });
        menuItems_[position - 1] = item;
    };
    // The default empty QKeySequence leaves the item with no shortcut.
    auto item = [this](QMenu* m, const char* name, const char* text, const QKeySequence& keys = {}) {
        QAction* action = m->addAction(QString::fromUtf8(text));
        action->setObjectName(QLatin1String(name));
        action->setShortcut(keys);
        return action;
    };

    toolbarItem(menuCadastros, 1, "&Produtos...");
    toolbarItem(menuCadastros, 2, "&Clientes...");
    // The districts set the delivery fees, the money of every order: they go with the
    // settings' right; the deliverers with the deliveries' right, whose board and settling
    // up they serve.
    auto guardedItem = [this, &item](const char* name, const char* text, std::function<void()>& handler,
                                     QAction* guard) {
        QAction* action = item(menuCadastros, name, text);
        // handler refers to the member itself, so a handler set after the menus are built is the
        // one called; while it is empty, the item does nothing.
        connect(action, &QAction::triggered, this, [&handler] {
            if (handler)
                handler();
        });
        connect(guard, &QAction::enabledChanged, action, &QAction::setEnabled);
        connect(guard, &QAction::visibleChanged, action,
                [action, guard] { action->setVisible(guard->isVisible()); });
        return action;
    };
    // toolbarButtons_[4] is position 5, "Configurações", whose right governs the districts.
    menuBairros = guardedItem("menuBairros", "&Bairros...", bairrosHandler_, toolbarButtons_[4]);
    menuEntregadores =
        guardedItem("menuEntregadores", "&Entregadores...", entregadoresHandler_, toolbarEntregas);
    toolbarItem(menuCadastros, 4, "&Usuários...");
    menuCadastros->addSeparator();
    toolbarItem(menuCadastros, 8, "Sai&r");

    // The desk's keys live here, so that the menu shows them beside their items.
    menuNovoPedido = item(menuMovimento, "menuNovoPedido", "&Novo pedido", QKeySequence(Qt::Key_F2));
    menuAtender = item(menuMovimento, "menuAtender", "&Atender chamada", QKeySequence(Qt::Key_F3));
    menuRepetir = item(menuMovimento, "menuRepetir", "&Repetir último pedido", QKeySequence(Qt::Key_F4));
    menuGravar = item(menuMovimento, "menuGravar", "&Gravar e imprimir", QKeySequence(Qt::Key_F12));
    menuMovimento->addSeparator();
    menuConsulta = item(menuMovimento, "menuConsulta", "C&onsulta de pedidos...");
    toolbarItem(menuMovimento, 6, "&Entrada de produtos...");
    // F6 belongs to the menu item alone; the toolbar button forwards its click to it, so both open
    // the board through abreEntregas.
    menuEntregas = item(menuMovimento, "menuEntregas", "En&tregas...", QKeySequence(Qt::Key_F6));
    connect(menuEntregas, &QAction::triggered, this, &MainWindow::abreEntregas);
    connect(toolbarEntregas, &QAction::triggered, menuEntregas, &QAction::trigger);
    // Only the enabled state is copied to "Entregas..."; its visibility does not follow the
    // button.
    connect(toolbarEntregas, &QAction::enabledChanged, menuEntregas, &QAction::setEnabled);
    menuAcerto = item(menuMovimento, "menuAcerto", "Acerto &de entregadores...");
    connect(menuAcerto, &QAction::triggered, this, [this] {
        // Does nothing until setSettlementLauncher has supplied a launcher, or while the
        // deliveries button is disabled, even when the click arrives some other way.
        if (settlementLauncher_ && toolbarEntregas->isEnabled())
            settlementLauncher_->openSettlement();
    });
    connect(toolbarEntregas, &QAction::enabledChanged, menuAcerto, &QAction::setEnabled);

    toolbarItem(menuRelatorios, 3, "&Relatórios...");

    toolbarItem(menuUtilitarios, 5, "&Configurações...");
    toolbarItem(menuUtilitarios, 7, "&Backup...");
    menuUtilitarios->addSeparator();
    // Ctrl, Shift and L are combined into a single key chord.
    menuTrocarUsuario = item(menuUtilitarios, "menuTrocarUsuario", "&Trocar de usuário...",
                             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));

    menuSobre = item(menuAjuda, "menuSobre", "&Sobre o Varunda...");
    connect(menuSobre, &QAction::triggered, this, &MainWindow::sobre);

    atalhos = named<QLabel>(
        "atalhos",
        QStringLiteral("F2 Novo pedido · F3 Atender · F4 Repetir último · F6 Entregas · F12 Gravar"));
    atalhos->setContentsMargins(0, 0, 8, 0);
    operador = named<QLabel>("operador");
    operador->setContentsMargins(8, 0, 8, 0);
    // Permanent widgets sit at the right of the status bar in the order added: operator, keys,
    // then the backup reminder.
    statusBar()->addPermanentWidget(operador);
    statusBar()->addPermanentWidget(atalhos);
    ultimoBackup = new backups::BackupReminderLabel(this);
    statusBar()->addPermanentWidget(ultimoBackup);
}

// The key row on top; the caller and the order on the left, the calls and the caller's
// earlier orders on the right.
void MainWindow::arrange() {
    Command4 = named<QPushButton>("Command4", QStringLiteral("&Novo Pedido"));
    Command5 = named<QPushButton>("Command5", QStringLiteral("Con&sulta"));
    for (QPushButton* button : {Command4, Command5}) {
        // Matching the phone field's height keeps the row even; this needs the customer panel
        // built before arrange runs.
        button->setMinimumHeight(customer->fon->sizeHint().height());
        button->setMinimumWidth(110);
        // With autoDefault off, Enter typed in a field never presses these buttons.
        button->setAutoDefault(false);
    }
    Command4->setToolTip(QStringLiteral("Novo Pedido (F2)"));

    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(10, 8, 10, 10);
    outer->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(customer->Label1);
    top->addWidget(customer->fon);
    top->addSpacing(12);
    top->addWidget(Command4);
    top->addWidget(Command5);
    top->addWidget(storedOrder->reimprimir);
    top->addWidget(storedOrder->cancelar);
    top->addStretch(1);
    outer->addLayout(top);

    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    left->addWidget(customer->Frame1);
    // A stretch of 1 gives the order frame all the extra height in the left column.
    left->addWidget(order->Frame2, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    right->addWidget(calls->Frame4);
    right->addWidget(customer->Frame3, 1);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(10);
    // Extra width is split 4 to 3: for 700 spare pixels, the left column gets 400 and the right
    // gets 300.
    columns->addLayout(left, 4);
    columns->addLayout(right, 3);
    outer->addLayout(columns, 1);
    setCentralWidget(central);

    // A line is typed as quantity, Tab, code, Tab (to "Inserir"), Space; the order ends with
    // the fee, the payment, the remark and "Gravar e Imprimir", then "Novo Pedido" for the
    // next call. Date and time are not on the way (the clock fills them), and the print
    // option, chosen once, comes after the buttons.
    const QList<QWidget*> tabOrder{customer->fon,    order->qua,        order->cod_pro,  order->pro,
                                   order->Command1,  order->Command2,   order->grid1,    order->tax,
                                   order->pagamento, order->troco_para, order->obs,      order->Command3,
                                   Command4,         Command5,          order->Option1,  order->Option2,
                                   order->Option3,   order->Option4,    calls->chamadas, customer->grid2,
                                   customer->ante,   customer->prox};
    // Each call puts the second widget after the first, so the 22 widgets are joined by 21 links,
    // starting at 1 so that i - 1 is valid.
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
    // Reprint and cancel are moved in after Command5, giving Command5, reimprimir, cancelar, then
    // Option1.
    QWidget::setTabOrder(Command5, storedOrder->reimprimir);
    QWidget::setTabOrder(storedOrder->reimprimir, storedOrder->cancelar);
}

} // namespace varunda
