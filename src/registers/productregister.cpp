/*
 * Stores, checks, deletes and finds products in the produtos table (ProductRules) and runs the
 * window that edits them (ProductRegister). On a save, record() gathers the fields,
 * ProductRules::save may give the record a new code, and the window writes that code back, marks
 * itself unchanged and rebuilds the pickers when the save is done. A code typed into cod is loaded
 * when it is left with Tab or Enter, through eventFilter and codigoDigitado. shownCode_ holds the
 * code the fields currently show, so every place that sets cod from the program also sets
 * shownCode_; otherwise codigoDigitado would load or clear the fields again.
 */
#include "productregister.h"

#include "database.h"
#include "failedanswer.h"
#include "keyfilter.h"
#include "lookupdialog.h"
#include "maskededit.h"
#include "services.h"
#include "session.h"
#include "widgets.h"
#include "windowlinks.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace varunda {

namespace {

// Typing limit for val_ven; showInFull may raise the field's maxLength to fit a formatted price,
// so limpa_campos and codigoDigitado set it back.
constexpr int PriceLimit = 8;

// Stock as plain text: decimal comma, no grouping, no trailing zeros (12,5; 3; 0,125).
QString plainText(Money m) {
    // The magnitude is built without negating raw itself, so the lowest int64 does not overflow:
    // raw = -5 gives -(-4) = 4, then 4 + 1 = 5 in unsigned.
    const std::int64_t raw = m.raw();
    const std::uint64_t magnitude = raw < 0 ? std::uint64_t(-(raw + 1)) + 1 : std::uint64_t(raw);
    const std::uint64_t scale = Money::Scale;
    QString text = QString::number(magnitude / scale);
    if (const std::uint64_t fraction = magnitude % scale) {
        // The fraction is padded to four places with leading zeros before the trailing zeros are
        // chopped, so a fraction of 50 reads "0050" and becomes "005".
        QString decimals = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
        while (decimals.endsWith(QLatin1Char('0')))
            decimals.chop(1);
        text += QLatin1Char(',') + decimals;
    }
    // The sign is added to the finished text, so a negative value under one unit still reads
    // "-0,…".
    return raw < 0 ? QLatin1Char('-') + text : text;
}

} // namespace

// Read outside any transaction and lock, so the code is only what the next product would get now;
// save takes its own code under the lock.
QString ProductRules::nextCode() const {
    return registerpattern::codeText(registerpattern::nextCode(db_, QStringLiteral("produtos")));
}

Answer ProductRules::save(ProductRecord& r) const {
    // The description is checked first, so when both fields are empty the refusal names "pro".
    if (r.pro.trimmed().isEmpty() || r.val_ven.trimmed().isEmpty())
        return Answer::refused(MissingFields,
                               r.pro.trimmed().isEmpty() ? QStringLiteral("pro") : QStringLiteral("val_ven"));
    const auto valor = Money::parse(r.val_ven);
    if (!valor)
        return Answer::refused(InvalidPrice, QStringLiteral("val_ven"));

    // Kept so that a failed store can put the code text back as it came.
    const QString given = r.cod;
    std::optional<std::int64_t> codigo;
    // A blank code means a new product; its code is chosen inside the transaction, after the lock.
    if (!r.cod.trimmed().isEmpty()) {
        codigo = registerpattern::parseCode(r.cod);
        if (!codigo)
            return Answer::refused(registerpattern::InvalidCode, QStringLiteral("cod"));
    }
    try {
        db::Transaction tx(db_);
        // Before the code is read and the description checked: another desk's save of a
        // product waits for this one to end (registerpattern::lockForSaving).
        registerpattern::lockForSaving(db_, QStringLiteral("produtos"));
        if (!codigo) {
            codigo = registerpattern::newCode(db_, QStringLiteral("produtos"));
            // newCode gives no code above HighestCode.
            if (!codigo)
                return Answer::refused(registerpattern::NoCodeLeft);
            // Set before the duplicate check, so a duplicate refusal still returns with the new
            // code in r.cod; only a db::Error restores the given text.
            r.cod = registerpattern::codeText(*codigo);
        }

        // Whether the code is stored decides between insert and update, and which duplicate
        // message is used.
        bool stored = false;
        {
            auto row = db_.query(QStringLiteral("select codigo from produtos where codigo=?"), {*codigo});
            stored = row.next();
        }
        {
            // Compared here, accents and all: the catalogue is small and read whole.
            auto others =
                db_.query(QStringLiteral("select produto from produtos where codigo<>?"), {*codigo});
            // Every other product's description is compared ignoring case, and the first match
            // refuses the save.
            while (others.next()) {
                if (registerpattern::sameButCase(others.text(u"produto").value_or(QString()), r.pro))
                    return Answer::refused(stored ? DuplicateExisting : DuplicateNew, QStringLiteral("pro"));
            }
        }

        if (!stored) {
            // A new product under stock control starts with zero stock; without stock control,
            // estoque_atual is null.
            db_.exec(
                QStringLiteral("insert into produtos (codigo,produto,valor,controle_estoque,estoque_atual) "
                               "values (?,?,?,?,?)"),
                {*codigo, r.pro, *valor, r.controle_estoque,
                 r.controle_estoque ? db::Param(Money()) : db::Param(nullptr)});
        } else if (r.controle_estoque) {
            // Stock control switched on: a product without stock starts at zero.
            db_.exec(QStringLiteral("update produtos set produto=?, valor=?, controle_estoque=?, "
                                    "estoque_atual=coalesce(estoque_atual, ?) where codigo=?"),
                     {r.pro, *valor, true, Money(), *codigo});
        } else {
            // With stock control switched off, the stored estoque_atual is not touched.
            db_.exec(
                QStringLiteral("update produtos set produto=?, valor=?, controle_estoque=? where codigo=?"),
                {r.pro, *valor, false, *codigo});
        }
        // The other desks' product pickers read the catalogue again once this commits.
        db_.notify(QStringLiteral("produtos"));
        tx.commit();
    } catch (const db::Error& e) {
        // Puts the code text back as given, so a new product whose store failed shows a blank code
        // again.
        r.cod = given;
        return failedWriteAnswer(e, registerpattern::SaveFailed);
    }
    return Answer::ok(registerpattern::Saved);
}

Answer ProductRules::deletionRefusal(const QString& cod) const {
    if (cod.trimmed().isEmpty())
        return Answer::refused(NothingToDelete);
    const auto codigo = registerpattern::parseCode(cod);
    if (!codigo)
        return Answer::refused(registerpattern::InvalidCode, QStringLiteral("cod"));
    // Asking first and refusing after the operator said yes would waste the answer.
    try {
        // A read error here is reported as a failed deletion, not as a refusal.
        if (usedInOrders(*codigo))
            return Answer::refused(UsedInOrders);
    } catch (const db::Error& e) {
        return failedAnswer(e, registerpattern::DeleteFailed);
    }
    return Answer::ok();
}

bool ProductRules::usedInOrders(std::int64_t codigo) const {
    // Any order line that names this code is enough.
    auto used = db_.query(QStringLiteral("select cod_pro from itens_pedido where cod_pro=?"), {codigo});
    return used.next();
}

// The refusal check and the delete both run inside the one transaction that removeRecord opens.
Removal ProductRules::remove(const QString& cod) const {
    const auto codigo = registerpattern::parseCode(cod);
    if (!codigo)
        return Answer::refused(registerpattern::InvalidCode, QStringLiteral("cod"));
    return registerpattern::removeRecord(
        db_,
        // Checked again: an order may have been stored since the operator was asked.
        [&] { return usedInOrders(*codigo) ? UsedInOrders : QString(); },
        [&] {
            // Zero when another desk already deleted the product; removeRecord then reports
            // nothing removed.
            const int deleted = db_.exec(QStringLiteral("delete from produtos where codigo=?"), {*codigo});
            db_.notify(QStringLiteral("produtos"));
            return deleted;
        });
}

// Missing or null columns fall back to defaults, except estoque_atual, which stays empty when
// null.
std::optional<StoredProduct> ProductRules::find(std::int64_t codigo) const {
    auto row = db_.query(QStringLiteral("select * from produtos where codigo=?"), {codigo});
    if (!row.next())
        return std::nullopt;
    StoredProduct p;
    p.codigo = row.integer(u"codigo").value_or(0);
    p.produto = row.text(u"produto").value_or(QString());
    p.valor = row.money(u"valor").value_or(Money());
    p.controle_estoque = row.boolean(u"controle_estoque").value_or(false);
    // Left optional so that a product without stock control shows an empty stock field, not zero.
    p.estoque_atual = row.money(u"estoque_atual");
    return p;
}

ProductRegister::ProductRegister(ProductPickers* pickers, QWidget* parent)
    : RegisterWindow(QStringLiteral("cad_pro"), QStringLiteral("Cadastro de Produtos"), parent),
      pickers_(pickers) {
    cod = new MaskedEdit(QStringLiteral("########"), QLatin1Char(' '), this);
    cod->setObjectName(QStringLiteral("cod"));
    pro = new QLineEdit(this);
    pro->setObjectName(QStringLiteral("pro"));
    limitTyping(pro, 30);
    // Wide enough for about two thirds of 30 wide characters.
    pro->setMinimumWidth(pro->fontMetrics().horizontalAdvance(QString(30, QLatin1Char('M'))) * 2 / 3);
    val_ven = new QLineEdit(this);
    val_ven->setObjectName(QStringLiteral("val_ven"));
    limitTyping(val_ven, PriceLimit);
    val_ven->setAlignment(Qt::AlignRight);
    val_ven->setFixedWidth(val_ven->fontMetrics().horizontalAdvance(QStringLiteral("0.000.000,00")) + 16);
    NumericKeyFilter::install(val_ven);
    // Watched for FocusOut, when eventFilter reformats the price.
    val_ven->installEventFilter(this);
    Check1 = new QCheckBox(QStringLiteral("Controla estoque"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    est_atu = new QLineEdit(this);
    est_atu->setObjectName(QStringLiteral("est_atu"));
    makeDisplay(est_atu);
    est_atu->setAlignment(Qt::AlignRight);
    est_atu->setFixedWidth(val_ven->maximumWidth());

    auto* fields = new QGridLayout;
    fields->addWidget(buddyLabel(QStringLiteral("Código:"), cod, this), 0, 0, Qt::AlignRight);
    fields->addWidget(cod, 0, 1, Qt::AlignLeft);
    fields->addWidget(buddyLabel(QStringLiteral("Descrição Prod.:"), pro, this), 1, 0, Qt::AlignRight);
    fields->addWidget(pro, 1, 1);
    fields->addWidget(buddyLabel(QStringLiteral("Valor:"), val_ven, this), 2, 0, Qt::AlignRight);
    fields->addWidget(val_ven, 2, 1, Qt::AlignLeft);
    fields->addWidget(buddyLabel(QStringLiteral("Estoque:"), Check1, this), 3, 0, Qt::AlignRight);
    fields->addWidget(Check1, 3, 1, Qt::AlignLeft);
    fields->addWidget(buddyLabel(QStringLiteral("Estoque Atual:"), est_atu, this), 4, 0, Qt::AlignRight);
    fields->addWidget(est_atu, 4, 1, Qt::AlignLeft);
    fields->setColumnStretch(1, 1);

    // Consecutive pairs become the tab order in arrange: Novo, then the fields, then the other
    // buttons.
    const QList<QWidget*> order{Command1, cod,      pro,      val_ven,  Check1,
                                Command2, Command3, Command4, Command5, Command10};
    arrange(fields, order);

    cod->installEventFilter(this);
    Command1->setFocus();
}

void ProductRegister::open(ProductPickers* pickers, QWidget* parent) {
    // A local object shown modally, so the window is gone by the time open returns.
    ProductRegister cad_pro(pickers, parent);
    Services::opener().openModal(&cad_pro);
}

QWidget* ProductRegister::firstField() const {
    return pro;
}

void ProductRegister::limpa_campos() {
    // A code of spaces is blank, so codigoDigitado ignores it until a code is typed.
    cod->setText(QString(registerpattern::CodeWidth, QLatin1Char(' ')));
    shownCode_ = cod->text();
    pro->clear();
    val_ven->clear();
    val_ven->setMaxLength(PriceLimit);
    Check1->setChecked(false);
    est_atu->clear();
}

ProductRecord ProductRegister::record() const {
    return {cod->text(), pro->text(), val_ven->text(), Check1->isChecked()};
}

void ProductRegister::rebuildPickers() {
    if (pickers_)
        pickers_->carrega_produtos();
}

void ProductRegister::grava() {
    ProductRecord r = record();
    // save may change r.cod (new code) or put it back (failed store); the field shows the result
    // either way.
    const Answer answer = ProductRules(*session().base_dados).save(r);
    cod->setText(r.cod);
    shownCode_ = cod->text();
    if (answer.done()) {
        markUnchanged();
        // The pickers are rebuilt only after a save that was done, not after a refusal.
        rebuildPickers();
    }
    present(this, answer);
}

void ProductRegister::exclui() {
    ProductRules rules(*session().base_dados);
    // The refusal is checked before confirmDeletion, so the operator is not asked about a product
    // that cannot be deleted.
    if (!present(this, rules.deletionRefusal(cod->text())) || !confirmDeletion())
        return;
    if (!present(this, rules.remove(cod->text())))
        return;
    rebuildPickers();
    limpa_campos();
    markUnchanged();
}

void ProductRegister::consulta() {
    // Returning false when the product is no longer stored keeps the lookup dialog open.
    openLookup(LookupDialog::products(), [this](db::Database& db, std::int64_t codigo) {
        const auto product = ProductRules(db).find(codigo);
        if (product)
            mostra(*product);
        return product.has_value();
    });
}

void ProductRegister::mostra(const StoredProduct& p) {
    cod->setText(registerpattern::codeText(p.codigo));
    shownCode_ = cod->text();
    pro->setText(p.produto);
    // showInFull raises the typing limit when the grouped text is longer than PriceLimit, so the
    // formatted price is not cut short.
    registerpattern::showInFull(val_ven, p.valor.format(u"###,##0.00"), PriceLimit);
    Check1->setChecked(p.controle_estoque);
    est_atu->setText(p.estoque_atual ? plainText(*p.estoque_atual) : QString());
    // Called after the fields are filled, so loaded values are not counted as the operator's
    // edits.
    markUnchanged();
}

void ProductRegister::codigoDigitado() {
    // Leaving the same code twice does nothing, so edits made since it was loaded are not
    // overwritten.
    if (cod->isBlank() || cod->text() == shownCode_)
        return;
    const auto codigo = registerpattern::parseCode(cod->text());
    // A code that does not parse is treated like a code not stored.
    const auto product = codigo ? ProductRules(*session().base_dados).find(*codigo) : std::nullopt;
    if (product) {
        mostra(*product);
        return;
    }
    // A code not stored yet is a new product under that code: what another product showed
    // goes, what is being typed for the new one stays.
    if (!shownCode_.trimmed().isEmpty()) {
        pro->clear();
        val_ven->clear();
        val_ven->setMaxLength(PriceLimit);
        Check1->setChecked(false);
        est_atu->clear();
    }
    // Remembered so that leaving the field again with the same code does not clear it a second
    // time.
    shownCode_ = cod->text();
}

bool ProductRegister::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cod && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keys with Shift, Ctrl or Alt pass without loading.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (key->key() == Qt::Key_Tab) {
                codigoDigitado();
                return false; // the focus moves on as usual
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                codigoDigitado();
                pro->setFocus(Qt::TabFocusReason);
                // Consuming Enter keeps any button or the dialog from acting on it.
                return true;
            }
        }
    }
    // Leaving the price shows it in full money form; a text that is no number stays for the
    // save to refuse.
    if (watched == val_ven && event->type() == QEvent::FocusOut) {
        // Reformatted only when the text parses as money.
        if (const auto price = Money::parse(val_ven->text()))
            registerpattern::showInFull(val_ven, price->format(u"#,##0.00"), PriceLimit);
    }
    // The base filter still sees every event, including the ones handled above.
    return RegisterWindow::eventFilter(watched, event);
}

} // namespace varunda
