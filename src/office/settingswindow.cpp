/*
 * Builds the settings dialog and the rules that read and write its single "geral" row.
 * SettingsRules::load assembles a SettingsForm from the run's shared settings and the row, and the
 * window fills its widgets from it and keeps a copy in shown_. On save, form() reads the widgets
 * back into a SettingsForm. grava then checks each field, writes the row and the backup days in
 * one transaction, and returns a SaveAnswer. Command1_Click hands that answer's settings, fee text
 * and key caption to the session and the open desk. An event filter selects the numeric fields on
 * focus and puts the fee right when it is left.
 */
#include "settingswindow.h"

#include "backupreminder.h"
#include "changeguard.h"
#include "database.h"
#include "keyfilter.h"
#include "money.h"
#include "phonenumbers.h"
#include "pixcode.h"
#include "schema.h"
#include "services.h"
#include "ticketprinterbox.h"
#include "widgets.h"
#include "windowlinks.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>

namespace varunda {

namespace {

// The two key captions; grava puts Fone into keyCaption in telephone mode and Numero otherwise.
const QString Fone = QStringLiteral("Fone:");
const QString Numero = QStringLiteral("Número:");

} // namespace

// ---- Rules ------------------------------------------------------------------------------------

SettingsForm SettingsRules::load(const RunSettings& shared) const {
    // The fee, the printer option, the currency and the rate come from the run's settings;
    // everything else comes from the row.
    SettingsForm form;
    form.tax = shared.taxa.format(u"###,##0.00");
    // A printer option outside 1..4 becomes 0, and then the window checks none of the four printer
    // buttons, e.g. 7 shows no printer selected.
    form.impressora = shared.impressora >= 1 && shared.impressora <= 4 ? shared.impressora : 0;
    // Any currency value other than 1 is shown as R$.
    form.moeda = shared.moeda == 1 ? 1 : 0;
    // The rate is formatted only for US$; with R$ the cot text stays empty.
    if (form.moeda == 1)
        form.cot = shared.cotacao.format(u"#0.00");
    auto row = db_.query(QStringLiteral(
        "select linha1,linha2,linha3,linha4,fone_numero,ddd_local,bina_fonte,bina_endereco,bina_inicio,"
        "cupom_protocolo,cupom_porta,cupom_corte,cupom_gaveta,cupom_colunas,pix_chave,pix_nome,pix_cidade,"
        "entrega_limite from geral"));
    // With no row, every field set below keeps its SettingsForm default; the backup days are still
    // read afterwards.
    if (row.next()) {
        const auto protocolo = row.integer(u"cupom_protocolo").value_or(0);
        // A null protocol, or one outside 0..2, shows as 0.
        form.cupom.cupom_protocolo = protocolo >= 0 && protocolo <= 2 ? int(protocolo) : 0;
        form.cupom.cupom_porta = row.text(u"cupom_porta").value_or(QString());
        form.cupom.cupom_corte = row.boolean(u"cupom_corte").value_or(false);
        form.cupom.cupom_gaveta = row.boolean(u"cupom_gaveta").value_or(false);
        form.cupom.cupom_colunas = ticketColumns(row.integer(u"cupom_colunas"));
        form.ddd = row.text(u"ddd_local").value_or(QString());
        form.binaFonte = row.text(u"bina_fonte").value_or(QString());
        form.binaEndereco = row.text(u"bina_endereco").value_or(QString());
        form.binaInicio = row.text(u"bina_inicio").value_or(QString());
        form.lin = {row.text(u"linha1").value_or(QString()), row.text(u"linha2").value_or(QString()),
                    row.text(u"linha3").value_or(QString()), row.text(u"linha4").value_or(QString())};
        const QString foneNumero = row.text(u"fone_numero").value_or(QString());
        // Telephone mode when the column is empty or "F"; grava writes only "F" or "N", so "N" or
        // any other text means number mode.
        form.fone = foneNumero.isEmpty() || foneNumero == QLatin1String("F");
        form.pixChave = row.text(u"pix_chave").value_or(QString());
        form.pixNome = row.text(u"pix_nome").value_or(QString());
        form.pixCidade = row.text(u"pix_cidade").value_or(QString());
        // A null limit shows schema::DefaultDeliveryLimit.
        form.entregaLimite =
            QString::number(row.integer(u"entrega_limite").value_or(schema::DefaultDeliveryLimit));
    }
    // The reminder days come through backups::read, not from the queried row, although grava
    // writes them to backup_aviso in "geral".
    form.avisoBackup = QString::number(backups::read(db_).aviso);
    return form;
}

// Text that Money::parse rejects becomes the fixed "0,00"; parsable text is reformatted with two
// decimals.
QString SettingsRules::normaliseFee(const QString& text) {
    const auto fee = Money::parse(text);
    return fee ? fee->format(u"##0.00") : QStringLiteral("0,00");
}

SettingsRules::SaveAnswer SettingsRules::grava(const SettingsForm& form) {
    // Starts as a zero Money, so with R$ a rate is stored without parsing cot; with US$ a failed
    // parse returns below, so the later *cotacao always has a value.
    std::optional<Money> cotacao = Money();
    if (form.moeda == 1) {
        cotacao = Money::parse(form.cot);
        if (!cotacao)
            return Answer::refused(QStringLiteral("Cotação inválida!"), QStringLiteral("cot"));
    }
    // An empty DDD is accepted; a non-empty one must pass dddValido.
    const QString ddd = form.ddd.trimmed();
    if (!ddd.isEmpty() && !dddValido(ddd))
        return Answer::refused(QStringLiteral("DDD local inválido."), QStringLiteral("ddd"));
    // Only "S" and "N" are kept as sources; any other text means no caller ID, and then no address
    // is required.
    const QString fonte = form.binaFonte == QLatin1String("S") || form.binaFonte == QLatin1String("N")
                              ? form.binaFonte
                              : QString();
    const QString endereco = form.binaEndereco.trimmed();
    // A chosen source without an address is refused, and the answer names bin_end as the field.
    if (!fonte.isEmpty() && endereco.isEmpty())
        return Answer::refused(QStringLiteral("Informe a porta ou o endereço da bina."),
                               QStringLiteral("bin_end"));
    // A key the PIX code cannot carry, or a code without its receiver, would only show
    // itself on the first PIX ticket.
    const QString pixChave = form.pixChave.trimmed();
    const QString pixNome = form.pixNome.trimmed();
    const QString pixCidade = form.pixCidade.trimmed();
    if (!pixChave.isEmpty()) {
        // The key is judged by PixCode::checkKey, and its own message is passed on unchanged.
        if (const auto key = PixCode::checkKey(pixChave); !key.done())
            return Answer::refused(key.message, QStringLiteral("pix_chave"));
        // Name and city are judged after folding to their PIX lengths, so one that folds to
        // nothing counts as missing; when both are missing, the name is reported.
        const bool noName = PixCode::fold(pixNome, PixCode::NameLength).isEmpty();
        if (noName || PixCode::fold(pixCidade, PixCode::CityLength).isEmpty())
            return Answer::refused(QStringLiteral("Informe o nome e a cidade do recebedor."),
                                   noName ? QStringLiteral("pix_nome") : QStringLiteral("pix_cidade"));
    }
    // Whole minutes, from one to a working day: anything else would mark every order late or none.
    bool isNumber = false;
    // Trimmed first, so " 45 " is read as 45; "", "4a", "0" and "721" are all refused.
    const int entregaLimite = form.entregaLimite.trimmed().toInt(&isNumber);
    if (!isNumber || entregaLimite < 1 || entregaLimite > 720)
        return Answer::refused(QStringLiteral("Informe o atraso na entrega em minutos, de 1 a 720."),
                               QStringLiteral("ent_lim"));
    // Days, up to a year; 0 turns the reminder off.
    const int avisoBackup = form.avisoBackup.trimmed().toInt(&isNumber);
    if (!isNumber || avisoBackup < 0 || avisoBackup > 365)
        return Answer::refused(QStringLiteral("Informe o aviso de backup em dias, de 0 (nunca) a 365."),
                               QStringLiteral("bak_dias"));
    // Nothing is built or written until every check above has passed.
    SaveAnswer result = Answer::ok(QStringLiteral("Dados gravados com sucesso."));
    result.settings.ddd_local = ddd;
    result.settings.bina_fonte = fonte;
    result.settings.bina_endereco = endereco;
    result.settings.bina_inicio = form.binaInicio.trimmed();
    result.settings.cupom = form.cupom;
    // The ticket settings come straight from the widgets, so the protocol is held to 0..2 again
    // here.
    if (result.settings.cupom.cupom_protocolo < 0 || result.settings.cupom.cupom_protocolo > 2)
        result.settings.cupom.cupom_protocolo = 0;
    result.settings.cupom.cupom_porta = form.cupom.cupom_porta.trimmed();
    result.settings.cupom.cupom_colunas = ticketColumns(form.cupom.cupom_colunas);

    // The fee field is put right whenever it is left; a fee that never left it is put
    // right here, so that the row never takes text that is no amount.
    const auto taxa = Money::parse(form.tax);
    // Parsable fee text is kept as typed; anything else becomes "0,00" with a zero amount, e.g.
    // "abc" gives feeText "0,00" and taxa Money().
    result.feeText = taxa ? form.tax : normaliseFee(form.tax);
    result.settings.taxa = taxa.value_or(Money());
    // Options 1..3 are kept; anything else, including 0 when no printer button is checked, is
    // stored as 4.
    result.settings.impressora = form.impressora >= 1 && form.impressora <= 3 ? form.impressora : 4;
    result.settings.moeda = form.moeda == 1 ? 1 : 0;
    result.settings.cotacao = *cotacao;
    result.keyCaption = form.fone ? Fone : Numero;

    // The commit is reached only when both updates succeed. An error from either skips it and
    // returns a failed answer, and the session is left untouched because result is never returned.
    try {
        db::Transaction tx(db_);
        // The update has no where clause and so writes every row of "geral". The 22 values must
        // follow the placeholders in order. The ticket lines go in as typed, while the PIX fields
        // go in trimmed.
        const int changed = db_.exec(
            QStringLiteral("update geral set taxa=?, linha1=?, linha2=?, linha3=?, linha4=?, impressora=?, "
                           "moeda=?, cotacao=?, fone_numero=?, ddd_local=?, bina_fonte=?, bina_endereco=?, "
                           "bina_inicio=?, cupom_protocolo=?, cupom_porta=?, cupom_corte=?, cupom_gaveta=?, "
                           "pix_chave=?, pix_nome=?, pix_cidade=?, entrega_limite=?, cupom_colunas=?"),
            {result.settings.taxa,
             form.lin[0],
             form.lin[1],
             form.lin[2],
             form.lin[3],
             result.settings.impressora,
             result.settings.moeda,
             result.settings.cotacao,
             form.fone ? QStringLiteral("F") : QStringLiteral("N"),
             ddd,
             fonte,
             endereco,
             result.settings.bina_inicio,
             result.settings.cupom.cupom_protocolo,
             result.settings.cupom.cupom_porta,
             result.settings.cupom.cupom_corte,
             result.settings.cupom.cupom_gaveta,
             pixChave,
             pixNome,
             pixCidade,
             entregaLimite,
             result.settings.cupom.cupom_colunas});
        // A missing row changes nothing; it is thrown as db::Error so that it takes the same
        // failure path as a database error.
        if (changed == 0)
            throw db::Error(0, QStringLiteral("the settings row is missing"));
        // The reminder days are written by a second update inside the same transaction.
        db_.exec(QStringLiteral("update geral set backup_aviso=?"), {avisoBackup});
        tx.commit();
    } catch (const db::Error& e) {
        return Answer::failed(
            QStringLiteral("Não foi possível gravar as configurações. Nenhum dado foi alterado."),
            QStringLiteral("settings not stored: ") + e.message());
    }
    // Announced only after a commit, never on a refused or failed save.
    backups::BackupNews::announce();
    return result;
}

// ---- Window -----------------------------------------------------------------------------------

SettingsWindow::SettingsWindow(DeskSettings* desk, TestTicketPrinter* printer, QWidget* parent)
    : QDialog(parent), desk_(desk), printer_(printer) {
    // The dialog's object name "con".
    setObjectName(QStringLiteral("con"));
    setWindowTitle(QStringLiteral("Configurações"));

    tax = named<QLineEdit>("tax");
    tax->setAlignment(Qt::AlignRight);
    tax->setFixedWidth(charsWide(tax, 11));
    NumericKeyFilter::install(tax);
    auto* taxLabel = buddyLabel(QStringLiteral("Taxa de Entrega:"), tax, this);
    ent_lim = named<QLineEdit>("ent_lim");
    ent_lim->setAlignment(Qt::AlignRight);
    ent_lim->setFixedWidth(charsWide(ent_lim, 5));
    limitTyping(ent_lim, 3);
    NumericKeyFilter::install(ent_lim);
    auto* entLimLabel = buddyLabel(QStringLiteral("Atraso na entrega após (min):"), ent_lim, this);
    bak_dias = named<QLineEdit>("bak_dias");
    bak_dias->setAlignment(Qt::AlignRight);
    bak_dias->setFixedWidth(charsWide(bak_dias, 5));
    bak_dias->setToolTip(QStringLiteral("0: sem aviso"));
    limitTyping(bak_dias, 3);
    NumericKeyFilter::install(bak_dias);
    auto* bakDiasLabel = buddyLabel(QStringLiteral("Aviso de backup após (dias):"), bak_dias, this);

    Frame1 = named<QGroupBox>("Frame1", QStringLiteral("Textos a ser colocado nos cupons"));
    lin1 = named<QLineEdit>("lin1");
    lin2 = named<QLineEdit>("lin2");
    lin3 = named<QLineEdit>("lin3");
    lin4 = named<QLineEdit>("lin4");
    {
        // The four ticket lines share one form layout; each caption is paired with its field by
        // index.
        auto* lines = new QFormLayout(Frame1);
        lines->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        const char* captions[] = {"Linha 1:", "Linha 2:", "Linha 3:", "Linha no Final:"};
        int i = 0;
        for (QLineEdit* line : {lin1, lin2, lin3, lin4}) {
            limitTyping(line, 46); // the width of a ticket line
            line->setMinimumWidth(charsWide(line, 40));
            lines->addRow(buddyLabel(QString::fromUtf8(captions[i++]), line, Frame1), line);
        }
    }

    Frame2 = named<QGroupBox>("Frame2", QStringLiteral("Impressora Padrão"));
    Option1 = named<QRadioButton>("Option1", QStringLiteral("Bobina 48 colunas"), Frame2);
    Option2 = named<QRadioButton>("Option2", QStringLiteral("Papel Ofício / A4"), Frame2);
    Option3 = named<QRadioButton>("Option3", QStringLiteral("Papel  Tamanho Personalizado"), Frame2);
    Option4 = named<QRadioButton>("Option4", QStringLiteral("Sem Impressora"), Frame2);
    {
        auto* options = new QVBoxLayout(Frame2);
        for (QRadioButton* option : {Option1, Option2, Option3, Option4})
            options->addWidget(option);
        options->addStretch(1);
    }

    Frame3 = named<QGroupBox>("Frame3", QStringLiteral("Moeda"));
    Option5 = named<QRadioButton>("Option5", QStringLiteral("R$"), Frame3);
    Option6 = named<QRadioButton>("Option6", QStringLiteral("US$ - Cotação:"), Frame3);
    cot = named<QLineEdit>("cot", Frame3);
    limitTyping(cot, 5);
    cot->setAlignment(Qt::AlignRight);
    cot->setFixedWidth(charsWide(cot, 7));
    // cot has no label of its own, so it takes the US$ option's caption as its accessible name.
    cot->setAccessibleName(Option6->text());
    NumericKeyFilter::install(cot);
    {
        auto* currency = new QGridLayout(Frame3);
        currency->addWidget(Option5, 0, 0);
        currency->addWidget(Option6, 1, 0);
        currency->addWidget(cot, 1, 1);
        currency->setColumnStretch(2, 1);
        currency->setRowStretch(2, 1);
    }

    Frame4 = named<QGroupBox>("Frame4", QStringLiteral("Utilizar Fone ou Número ?"));
    Option7 = named<QRadioButton>("Option7", QStringLiteral("Fone"), Frame4);
    Option8 = named<QRadioButton>("Option8", QStringLiteral("Número"), Frame4);
    {
        auto* key = new QVBoxLayout(Frame4);
        key->addWidget(Option7);
        key->addWidget(Option8);
        key->addStretch(1);
    }

    Frame5 = named<QGroupBox>("Frame5", QStringLiteral("Identificação de Chamadas (Bina)"));
    ddd = named<QLineEdit>("ddd", Frame5);
    limitTyping(ddd, 2);
    // The validator accepts zero to two digits, so an empty or half-typed DDD stays editable;
    // grava then decides whether it is valid.
    ddd->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), ddd));
    ddd->setFixedWidth(charsWide(ddd, 3));
    Option9 = named<QRadioButton>("Option9", QStringLiteral("Nenhuma"), Frame5);
    Option10 = named<QRadioButton>("Option10", QStringLiteral("Modem serial"), Frame5);
    Option11 = named<QRadioButton>("Option11", QStringLiteral("Rede (NCID)"), Frame5);
    bin_end = named<QLineEdit>("bin_end", Frame5);
    limitTyping(bin_end, 80);
    bin_end->setPlaceholderText(QStringLiteral("/dev/ttyACM0, COM3 ou servidor:3333"));
    bin_end->setMinimumWidth(charsWide(bin_end, 30));
    bin_ini = named<QLineEdit>("bin_ini", Frame5);
    limitTyping(bin_ini, 40);
    bin_ini->setMinimumWidth(charsWide(bin_ini, 12));
    // The two lower groups put their fields at the same distance from the left.
    QList<QGridLayout*> labelledGrids;
    {
        // Column 0 holds the labels; column 2 stretches, so the address field widens with the
        // window.
        auto* grid = new QGridLayout(Frame5);
        labelledGrids << grid;
        grid->setHorizontalSpacing(8);
        auto* dddLabel = buddyLabel(QStringLiteral("DDD local:"), ddd, Frame5);
        auto* endLabel = buddyLabel(QStringLiteral("Porta ou endereço:"), bin_end, Frame5);
        auto* iniLabel = buddyLabel(QStringLiteral("Comando do modem:"), bin_ini, Frame5);
        grid->addWidget(dddLabel, 0, 0);
        grid->addWidget(ddd, 0, 1, Qt::AlignLeft);
        auto* sources = new QHBoxLayout;
        sources->addWidget(Option9);
        sources->addWidget(Option10);
        sources->addWidget(Option11);
        sources->addStretch(1);
        grid->addLayout(sources, 0, 2, 1, 2);
        grid->addWidget(endLabel, 1, 0);
        grid->addWidget(bin_end, 1, 1, 1, 2);
        grid->addWidget(iniLabel, 1, 3);
        grid->addWidget(bin_ini, 1, 4);
        grid->setColumnStretch(2, 1);
    }

    // The ticket printer box brings its own widgets, and the window copies its pointers so the
    // public fields name those same widgets. Its grid joins the aligned label columns.
    Frame6 = new TicketPrinterBox(this);
    labelledGrids << Frame6->grid;
    Option12 = Frame6->Option12;
    Option13 = Frame6->Option13;
    Option14 = Frame6->Option14;
    cup_porta = Frame6->cup_porta;
    cup_col = Frame6->cup_col;
    Check1 = Frame6->Check1;
    Check2 = Frame6->Check2;
    Command3 = Frame6->Command3;
    // With no test printer, the test button stays disabled.
    Command3->setEnabled(printer_ != nullptr);
    Frame7 = named<QGroupBox>("Frame7", QStringLiteral("PIX"));
    pix_chave = named<QLineEdit>("pix_chave", Frame7);
    limitTyping(pix_chave, 77);
    pix_chave->setPlaceholderText(QStringLiteral("CPF, CNPJ, e-mail, +55 e o celular ou chave aleatória"));
    pix_chave->setToolTip(QStringLiteral("Vazia: os pedidos em PIX saem sem o código para pagar."));
    pix_chave->setMinimumWidth(charsWide(pix_chave, 30));
    pix_nome = named<QLineEdit>("pix_nome", Frame7);
    limitTyping(pix_nome, PixCode::NameLength);
    pix_nome->setMinimumWidth(charsWide(pix_nome, 20));
    pix_cidade = named<QLineEdit>("pix_cidade", Frame7);
    limitTyping(pix_cidade, PixCode::CityLength);
    pix_cidade->setMinimumWidth(charsWide(pix_cidade, 12));
    {
        auto* grid = new QGridLayout(Frame7);
        labelledGrids << grid;
        grid->setHorizontalSpacing(8);
        grid->addWidget(buddyLabel(QStringLiteral("Chave PIX:"), pix_chave, Frame7), 0, 0);
        grid->addWidget(pix_chave, 0, 1, 1, 3);
        grid->addWidget(buddyLabel(QStringLiteral("Nome do recebedor:"), pix_nome, Frame7), 1, 0);
        grid->addWidget(pix_nome, 1, 1);
        grid->addWidget(buddyLabel(QStringLiteral("Cidade do recebedor:"), pix_cidade, Frame7), 1, 2);
        grid->addWidget(pix_cidade, 1, 3);
        grid->setColumnStretch(1, 2);
        grid->setColumnStretch(3, 1);
    }
    // The widest label in column 0 of the three grids becomes the minimum width of all three, e.g.
    // labels 120, 140 and 130 pixels wide give every column 0 a minimum of 140.
    int labelWidth = 0;
    for (QGridLayout* grid : labelledGrids) {
        for (int row = 0; row < grid->rowCount(); ++row) {
            // An empty cell has no item, and a layout item has no widget; both are skipped.
            if (QLayoutItem* item = grid->itemAtPosition(row, 0); item && item->widget())
                labelWidth = std::max(labelWidth, item->widget()->sizeHint().width());
        }
    }
    for (QGridLayout* grid : labelledGrids)
        grid->setColumnMinimumWidth(0, labelWidth);

    Command1 = named<QPushButton>("Command1", QStringLiteral("&Gravar"));
    Command2 = named<QPushButton>("Command2", QStringLiteral("&Fechar"));
    for (QPushButton* button : {Command1, Command2}) {
        // With auto-default off, Enter in a field presses neither button.
        button->setAutoDefault(false);
        button->setMinimumWidth(90);
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->addWidget(taxLabel);
    top->addWidget(tax);
    top->addSpacing(24);
    top->addWidget(entLimLabel);
    top->addWidget(ent_lim);
    top->addSpacing(24);
    top->addWidget(bakDiasLabel);
    top->addWidget(bak_dias);
    top->addStretch(1);
    outer->addLayout(top);
    outer->addWidget(Frame1);
    auto* groups = new QHBoxLayout;
    groups->setSpacing(10);
    groups->addWidget(Frame2);
    groups->addWidget(Frame3);
    groups->addWidget(Frame4);
    outer->addLayout(groups);
    outer->addWidget(Frame5);
    outer->addWidget(Frame6);
    outer->addWidget(Frame7);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    outer->addLayout(buttons);

    // The tab chain runs through this list, with the ticket box's own order in the middle;
    // bak_dias is left out of the list and placed separately.
    const QList<QWidget*> order =
        QList<QWidget*>{tax,     ent_lim, lin1,    lin2,     lin3,     lin4,    Option1,
                        Option2, Option3, Option4, Option5,  Option6,  cot,     Option7,
                        Option8, ddd,     Option9, Option10, Option11, bin_end, bin_ini} +
        Frame6->tabOrder() + QList<QWidget*>{pix_chave, pix_nome, pix_cidade, Command1, Command2};
    // Each widget is linked to the one before it.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    // The reminder's days sit beside the minutes, and come after them.
    setTabOrder(ent_lim, bak_dias);
    // Returns the chain from bak_dias to the first ticket line.
    setTabOrder(bak_dias, lin1);

    // Each radio toggle fires for the button turned off as well as the one turned on, so each
    // handler acts only when its own button turns on.
    connect(Option5, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            cot->setEnabled(false);
    });
    connect(Option6, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            cot->setEnabled(true);
    });
    // Any of the three source buttons recomputes the enabled fields; binaChosen reads the current
    // state, so the two signals from one change give the same result.
    for (QRadioButton* option : {Option9, Option10, Option11})
        connect(option, &QRadioButton::toggled, this, [this] { binaChosen(); });
    connect(Command3, &QPushButton::clicked, this, &SettingsWindow::Command3_Click);
    connect(Command1, &QPushButton::clicked, this, &SettingsWindow::Command1_Click);
    // Fechar closes without saving.
    connect(Command2, &QPushButton::clicked, this, &QDialog::close);
    // Only these four numeric fields pass through eventFilter.
    tax->installEventFilter(this);
    cot->installEventFilter(this);
    ent_lim->installEventFilter(this);
    bak_dias->installEventFilter(this);

    // ChangeGuard is made only after load has filled the widgets; each successful save later calls
    // markUnchanged on it.
    load();
    changes_ = new ChangeGuard(this);
}

void SettingsWindow::load() {
    SettingsForm form;
    // Without a database the defaults are shown: empty fields, telephone mode, R$, and no printer
    // option checked.
    if (const auto& db = session().base_dados)
        form = SettingsRules(*db).load(session().settings);
    // Kept so a save can tell whether the caller ID settings changed.
    shown_ = form;
    tax->setText(form.tax);
    lin1->setText(form.lin[0]);
    lin2->setText(form.lin[1]);
    lin3->setText(form.lin[2]);
    lin4->setText(form.lin[3]);
    const std::array<QRadioButton*, 4> printOptions{Option1, Option2, Option3, Option4};
    for (int i = 0; i < 4; ++i)
        printOptions[i]->setChecked(form.impressora == i + 1);
    (form.moeda == 1 ? Option6 : Option5)->setChecked(true);
    cot->setEnabled(form.moeda == 1);
    cot->setText(form.cot);
    (form.fone ? Option7 : Option8)->setChecked(true);
    ddd->setText(form.ddd);
    (form.binaFonte == QLatin1String("S")   ? Option10
     : form.binaFonte == QLatin1String("N") ? Option11
                                            : Option9)
        ->setChecked(true);
    bin_end->setText(form.binaEndereco);
    bin_ini->setText(form.binaInicio);
    // Called directly because setChecked emits no toggle when the button is already checked, and
    // the enabled fields must still match.
    binaChosen();
    Frame6->showSettings(form.cupom);
    pix_chave->setText(form.pixChave);
    pix_nome->setText(form.pixNome);
    pix_cidade->setText(form.pixCidade);
    ent_lim->setText(form.entregaLimite);
    bak_dias->setText(form.avisoBackup);
}

// The address matters only with a source, the start command only for a modem.
void SettingsWindow::binaChosen() {
    bin_end->setEnabled(!Option9->isChecked());
    bin_ini->setEnabled(Option10->isChecked());
}

SettingsForm SettingsWindow::form() const {
    SettingsForm form;
    form.tax = tax->text();
    form.lin = {lin1->text(), lin2->text(), lin3->text(), lin4->text()};
    // 0 when no printer button is checked, as after load met an out-of-range value; grava stores
    // that as 4.
    form.impressora = Option1->isChecked()   ? 1
                      : Option2->isChecked() ? 2
                      : Option3->isChecked() ? 3
                      : Option4->isChecked() ? 4
                                             : 0;
    form.moeda = Option6->isChecked() ? 1 : 0;
    form.cot = cot->text();
    form.fone = Option7->isChecked();
    form.ddd = ddd->text();
    // The inverse of the mapping in load: "S" for the serial modem, "N" for the network, empty for
    // none.
    form.binaFonte = Option10->isChecked()   ? QStringLiteral("S")
                     : Option11->isChecked() ? QStringLiteral("N")
                                             : QString();
    form.binaEndereco = bin_end->text();
    form.binaInicio = bin_ini->text();
    form.cupom = Frame6->settings();
    form.pixChave = pix_chave->text();
    form.pixNome = pix_nome->text();
    form.pixCidade = pix_cidade->text();
    form.entregaLimite = ent_lim->text();
    form.avisoBackup = bak_dias->text();
    return form;
}

bool SettingsWindow::eventFilter(QObject* watched, QEvent* event) {
    // Events of any other widget go straight on to the base class.
    if (watched == tax || watched == cot || watched == ent_lim || watched == bak_dias) {
        // All four watched widgets are QLineEdit, so the cast holds.
        auto* field = static_cast<QLineEdit*>(watched);
        if (event->type() == QEvent::FocusIn) {
            // After the field's own handling, which would otherwise place the cursor: the
            // fee and the minutes are selected whole, the rate in its five positions, so a click
            // anywhere and the typing replace them.
            QMetaObject::invokeMethod(
                this, [this, field] { field != cot ? field->selectAll() : field->setSelection(0, 5); },
                Qt::QueuedConnection);
        } else if (event->type() == QEvent::FocusOut && field == tax) {
            // Leaving because the window lost activation or a popup opened keeps the text as
            // typed; tabbing out of "abc" turns it into "0,00".
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                tax->setText(SettingsRules::normaliseFee(tax->text()));
        }
    }
    // The filter never swallows an event; each one still reaches its field.
    return QDialog::eventFilter(watched, event);
}

// The test prints with what the window shows, so a setting can be tried before it is saved.
void SettingsWindow::Command3_Click() {
    // The button is disabled without a printer, but a direct call still finds nothing to do.
    if (!printer_)
        return;
    // A printer that does not answer is something to look at, not an error of the program.
    present(this, printer_->imprimeTeste(form().cupom),
            {AnswerBoxes::Box::Information, AnswerBoxes::Box::Exclamation, {}});
}

void SettingsWindow::Command1_Click() {
    // Without a database, nothing is saved and no message is shown.
    const auto& db = session().base_dados;
    if (!db)
        return;
    const auto result = SettingsRules(*db).grava(form());
    // The session and the desk take over the values only when the answer is done.
    if (result.done()) {
        Session& run = session();
        run.settings = result.settings;
        run.keyCaption = result.keyCaption;
        // The source is reopened only when what names it changed.
        const RunSettings& now = result.settings;
        // The comparison is with shown_, not the session, so e.g. moving the address from COM3 to
        // COM4 reopens the source, while changing only the fee does not.
        const bool sourceChanged = shown_.binaFonte != now.bina_fonte ||
                                   shown_.binaEndereco != now.bina_endereco ||
                                   shown_.binaInicio != now.bina_inicio;
        // Updated so that saving the same values again does not reopen the source.
        shown_.binaFonte = now.bina_fonte;
        shown_.binaEndereco = now.bina_endereco;
        shown_.binaInicio = now.bina_inicio;
        // With no desk, only the session takes the new values.
        if (desk_) {
            desk_->setFeeText(result.feeText);
            desk_->selectPrintOption(result.settings.impressora);
            desk_->setKeyCaption(result.keyCaption);
            if (sourceChanged)
                desk_->callerIdChanged();
        }
        changes_->markUnchanged();
    }
    // Shown in every case; after a refusal or a failure, the session and shown_ stay as they were.
    present(this, result, AnswerBoxes::notices());
}

} // namespace varunda
