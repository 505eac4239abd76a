/*
 * Stores goods received for a stock-controlled product. StockEntryRules checks the typed date,
 * quantity and product, then, in one transaction, inserts an "entradas" row and raises
 * produtos.estoque_atual. The window keeps three product controls in step: the visible list pro,
 * the hidden list cod that holds the code of each pro entry at the same index, and the typed code
 * field cod_pro. Index 0 of both lists is the placeholder, whose code 0 means no product. Each
 * save carries a key that stays the same while the typed entry does, so saving again after an
 * unknown outcome finds the stored row instead of adding a second one.
 */
#include "stockentry.h"

#include "changeguard.h"

#include "database.h"
#include "datetime.h"
#include "keyfilter.h"
#include "maskededit.h"
#include "services.h"
#include "session.h"
#include "widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

namespace varunda {

namespace {

// First entry of pro, paired with "0" in cod; selecting it means no product is chosen.
const QString Placeholder = QStringLiteral("SELECIONE O PRODUTO...");

} // namespace

// ---- Rules ------------------------------------------------------------------------------------

QList<StockEntryRules::Product> StockEntryRules::products() const {
    QList<Product> out;
    // Ordered by produto_ordem, then description, then code, so products with equal descriptions
    // still come in a fixed order; row i of the result becomes list entry i + 1, after the
    // placeholder.
    auto rows = db_.query(
        QStringLiteral("select codigo,produto,valor from produtos order by produto_ordem, produto, codigo"));
    while (rows.next())
        out.append({rows.integer(u"codigo").value_or(0), rows.text(u"produto").value_or(QString())});
    return out;
}

// The checks run in order and stop at the first failure; each refusal names the object name of the
// field to focus. Example: quantity "0" parses to Money() and is refused with focus on "qua".
Answer StockEntryRules::grava(const QString& dateText, const QString& quantityText, std::int64_t codigo,
                              const QString& chave) {
    const auto data = parseDate(dateText);
    if (!data)
        return Answer::refused(QStringLiteral("Data inválida."), QStringLiteral("dat"));
    const auto quantidade = Money::parse(quantityText);
    // The key filter stops a typed minus sign, not a pasted one; and nothing received is no
    // entry.
    if (!quantidade || *quantidade <= Money())
        return Answer::refused(QStringLiteral("Quantidade inválida."), QStringLiteral("qua"));
    // Code 0 is what the window sends while the placeholder is selected.
    if (codigo == 0)
        return Answer::refused(QStringLiteral("Escolha o produto."), QStringLiteral("cod_pro"));

    const QString failed = QStringLiteral("Não foi possível gravar a entrada. Nenhum dado foi alterado.");
    // Every database error from the one attempt is caught here and turned into an Answer; nothing
    // is retried.
    try {
        return gravaUmaVez(*data, *quantidade, codigo, chave);
    } catch (const db::Error& e) {
        // Only an error whose outcome is unknown, with a key to look for, is worth a second look;
        // any other error is reported as nothing stored.
        if (e.kind() != db::Error::Kind::OutcomeUnknown || chave.isEmpty())
            return Answer::failed(failed, QStringLiteral("stock entry not stored: ") + e.message());
        try {
            // Finding the key means the lost commit did go through, so the operator is told the
            // entry was stored.
            if (chaveGravada(chave))
                return Answer::ok(QStringLiteral("Entrada de produto realizada com sucesso."));
        } catch (const db::Error& lookup) {
            // The outcome is still unknown; saving again with the same typed entry reuses the key,
            // and gravaUmaVez then answers done if the row is there.
            return Answer::failed(
                QStringLiteral("A conexão com o servidor caiu ao gravar e não foi possível confirmar se a "
                               "entrada foi gravada. Tente gravar de novo: a entrada não será gravada duas "
                               "vezes."),
                QStringLiteral("stock entry unconfirmed: ") + lookup.message());
        }
        // The key is not stored, so the failed attempt stored nothing.
        return Answer::failed(failed, QStringLiteral("stock entry not stored: ") + e.message());
    }
}

// True when any entradas row carries this key.
bool StockEntryRules::chaveGravada(const QString& chave) {
    auto row = db_.query(QStringLiteral("select cod_pro from entradas where chave=?"), {chave});
    return row.next();
}

// Every check and both writes run in one transaction; each early return leaves before commit().
Answer StockEntryRules::gravaUmaVez(QDate data, Money quantidade, std::int64_t codigo, const QString& chave) {
    db::Transaction transaction(db_);
    // Stored by an earlier save whose answer was lost.
    if (!chave.isEmpty() && chaveGravada(chave))
        return Answer::ok(QStringLiteral("Entrada de produto realizada com sucesso."));
    auto product = db_.query(
        QStringLiteral("select controle_estoque,estoque_atual from produtos where codigo=?"), {codigo});
    // The product was deleted after the lists were filled: refused with no message, focus on the
    // code field.
    if (!product.next())
        return Answer::refused({}, QStringLiteral("cod_pro"));
    // A null controle_estoque counts as switched off.
    if (!product.boolean(u"controle_estoque").value_or(false))
        return Answer::refused(QStringLiteral("Este produto não tem o controle de estoque ativado. "
                                              "Verifique no cadastro de produtos."),
                               QStringLiteral("cod_pro"));

    // Quantities are compared as stored amounts, so 2,5 finds an earlier 2,5.
    auto earlier =
        db_.query(QStringLiteral("select cod_pro from entradas where cod_pro=? and quantidade=? and data=?"),
                  {codigo, quantidade, data});
    // The same product, quantity and date stored before is refused, whichever desk stored it.
    if (earlier.next())
        return Answer::refused(QStringLiteral("Já foi realizada entrada deste produto nesta data e com "
                                              "esta mesma quantidade."),
                               QStringLiteral("qua"));

    // An empty key is stored as NULL rather than as empty text.
    db_.exec(QStringLiteral("insert into entradas (cod_pro,quantidade,data,chave) values (?,?,?,?)"),
             {codigo, quantidade, data, chave.isEmpty() ? db::Param(nullptr) : db::Param(chave)});
    // Raised by the engine in one statement: an order stored at another desk meanwhile
    // lowers the same row and must not be overwritten.
    // The product read above was replaced or deleted under the entry (a restore at
    // another desk): nothing of the entry is kept.
    if (db_.exec(
            QStringLiteral("update produtos set estoque_atual=coalesce(estoque_atual,0)+? where codigo=?"),
            {quantidade, codigo}) == 0)
        throw db::Error(
            db::Error::Kind::Other,
            QStringLiteral("o produto %1 foi excluído ou substituído durante a entrada").arg(codigo), {}, {});
    // Committed only after both the insert and the stock update succeed, so neither is ever stored
    // without the other.
    transaction.commit();
    return Answer::ok(QStringLiteral("Entrada de produto realizada com sucesso."));
}

// ---- Window -----------------------------------------------------------------------------------

StockEntry::StockEntry(QWidget* parent) : QDialog(parent) {
    // Builds the fields and buttons, connects them, fills the lists and the date, then creates the
    // change guard and focuses the date.
    setObjectName(QStringLiteral("ent"));
    setWindowTitle(QStringLiteral("Entrada de Produtos"));

    // Ten mask positions for dd/mm/yyyy; the width of eleven characters leaves room for the
    // cursor.
    dat = named<MaskedEdit>("dat", QStringLiteral("##/##/####"));
    dat->setFixedWidth(charsWide(dat, 11));
    // One mask position per code digit, so a code of up to CodeWidth digits fits.
    cod_pro = named<MaskedEdit>("cod_pro", QString(CodeWidth, QLatin1Char('#')));
    cod_pro->setFixedWidth(charsWide(cod_pro, CodeWidth + 1));
    pro = named<QComboBox>("pro");
    pro->setMaxVisibleItems(20);
    pro->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    pro->setMinimumContentsLength(30);
    pro->setAccessibleName(QStringLiteral("Produto"));
    // Hidden and disabled, outside any layout: it only holds codes, index for index with pro.
    cod = named<QComboBox>("cod", this);
    cod->setEnabled(false);
    cod->setVisible(false);
    qua = named<QLineEdit>("qua");
    // At most four typed characters; the key filter limits which keys are accepted.
    limitTyping(qua, 4);
    qua->setAlignment(Qt::AlignRight);
    qua->setFixedWidth(charsWide(qua, 6));
    NumericKeyFilter::install(qua);
    Command1 = named<QPushButton>("Command1", QStringLiteral("&Gravar"));
    Command2 = named<QPushButton>("Command2", QStringLiteral("&Fechar"));
    // With no auto-default button, Enter in a field presses neither "Gravar" nor "Fechar".
    for (QPushButton* button : {Command1, Command2}) {
        button->setAutoDefault(false);
        button->setMinimumWidth(90);
    }

    auto* datLabel = named<QLabel>("Label1", QStringLiteral("Data:"));
    datLabel->setBuddy(dat);
    auto* quaLabel = named<QLabel>("Label3", QStringLiteral("Quantidade:"));
    quaLabel->setBuddy(qua);
    auto* proLabel = named<QLabel>("Label2", QStringLiteral("Produto:"));
    proLabel->setBuddy(cod_pro);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(8);
    fields->addWidget(datLabel, 0, 0);
    fields->addWidget(dat, 0, 1, Qt::AlignLeft);
    fields->addWidget(quaLabel, 1, 0);
    fields->addWidget(qua, 1, 1, Qt::AlignLeft);
    fields->addWidget(proLabel, 2, 0);
    auto* product = new QHBoxLayout;
    product->setSpacing(6);
    product->addWidget(cod_pro);
    product->addWidget(pro, 1);
    fields->addLayout(product, 2, 1);
    fields->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(14);
    outer->addLayout(fields);
    outer->addStretch(1);
    outer->addLayout(buttons);

    // Tab runs date, quantity, code, product, then the buttons.
    setTabOrder(dat, qua);
    setTabOrder(qua, cod_pro);
    setTabOrder(cod_pro, pro);
    setTabOrder(pro, Command1);
    setTabOrder(Command1, Command2);

    // pro and cod set each other's index; the loop stops because setting the index a list already
    // has emits no change.
    connect(pro, &QComboBox::currentIndexChanged, this, &StockEntry::pro_Click);
    connect(cod, &QComboBox::currentIndexChanged, this, &StockEntry::cod_Click);
    connect(Command1, &QPushButton::clicked, this, &StockEntry::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &QDialog::close);
    // The code field's focus changes are handled in eventFilter.
    cod_pro->installEventFilter(this);

    load();
    changes_ = new ChangeGuard(this);
    dat->setFocus();
}

void StockEntry::load() {
    // Filling the lists must not run pro_Click or cod_Click, which would write the code field.
    const QSignalBlocker blockPro(pro);
    const QSignalBlocker blockCod(cod);
    cod->clear();
    pro->clear();
    cod->addItem(QStringLiteral("0"));
    pro->addItem(Placeholder);
    // With no open database, only the placeholder is offered.
    if (const auto& db = session().base_dados) {
        for (const auto& product : StockEntryRules(*db).products()) {
            cod->addItem(QString::number(product.codigo));
            pro->addItem(product.produto);
        }
    }
    cod->setCurrentIndex(0);
    pro->setCurrentIndex(0);
    dat->setText(formatDate(Services::clock().today()));
}

void StockEntry::pro_Click(int index) {
    if (index < 0)
        return;
    cod->setCurrentIndex(index);
    const QString code = cod->itemText(index);
    // Example: code 42 shows as "42" followed by six blanks; the placeholder's code 0 shows as
    // eight blanks.
    cod_pro->setText(code != QLatin1String("0") ? code.leftJustified(CodeWidth, QLatin1Char(' '))
                                                : QString(CodeWidth, QLatin1Char(' ')));
}

void StockEntry::cod_Click(int index) {
    if (index >= 0)
        pro->setCurrentIndex(index);
}

bool StockEntry::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cod_pro) {
        // Queued so it runs after the field's own focus handling; the whole code is then selected
        // and typing replaces it.
        if (event->type() == QEvent::FocusIn) {
            // After the field's own handling, which would otherwise place the cursor.
            QMetaObject::invokeMethod(
                this, [this] { cod_pro->setSelection(0, CodeWidth); }, Qt::QueuedConnection);
        } else if (event->type() == QEvent::FocusOut) {
            // Focus lost to another window or to a popup is not treated as leaving the field.
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // Only a move to another control of this window counts as leaving the field.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                cod_pro_LostFocus();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void StockEntry::cod_pro_LostFocus() {
    // Matches the trimmed text against cod's entries from index 1. Example: "42" followed by
    // blanks matches entry "42", but "042" matches nothing, so the placeholder is selected and the
    // field goes blank.
    const QString typed = cod_pro->text().trimmed();
    int found = -1;
    for (int i = 1; i < cod->count() && !typed.isEmpty(); ++i) {
        if (cod->itemText(i) == typed) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        cod->setCurrentIndex(0);
        pro_Click(0);
        return;
    }
    cod->setCurrentIndex(found);
    pro_Click(found);
    // Once the focus has arrived where it was going, unless something else moved it on
    // meanwhile (a click on "Gravar" that ends with the focus in the quantity).
    QPointer<QWidget> target = QApplication::focusWidget();
    QMetaObject::invokeMethod(
        this,
        [this, target] {
            if (target && QApplication::focusWidget() == target)
                Command1->setFocus();
        },
        Qt::QueuedConnection);
}

void StockEntry::Command1_Click() {
    const auto& db = session().base_dados;
    if (!db)
        return;
    // The code of the selected list entry, or 0 for the placeholder.
    const std::int64_t codigo = cod->currentIndex() > 0 ? cod->currentText().toLongLong() : 0;
    // Another entry typed: another key.
    const QString typed =
        dat->text() + QLatin1Char('|') + qua->text() + QLatin1Char('|') + QString::number(codigo);
    // The key is kept while date, quantity and code stay as they were when it was made; changing
    // any of them makes a new key.
    if (chave_.isEmpty() || typed != chaveDe_) {
        chave_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
        chaveDe_ = typed;
    }
    // When the save is refused or fails, the key stays, so pressing "Gravar" again on the same
    // entry reuses it.
    if (!present(this, StockEntryRules(*db).grava(dat->text(), qua->text(), codigo, chave_),
                 AnswerBoxes::notices()))
        return;
    chave_.clear();
    // The date stays: a day's deliveries are entered one after the other.
    qua->clear();
    cod_pro->setText(QString(CodeWidth, QLatin1Char(' ')));
    // Not blocked: pro_Click also moves cod back to the placeholder.
    pro->setCurrentIndex(0);
    changes_->markUnchanged();
    // The next entry starts at the quantity, because the date is kept.
    qua->setFocus();
}

} // namespace varunda
