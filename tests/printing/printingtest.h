/*
 * Shared setup for the printing tests: fake services, a fresh program database, a viewer that
 * records reports, and the program's report forms copied into the fake program directory. Members
 * are built in declaration order (fakes, database, viewer), and the forms are copied in the
 * constructor body once all three exist. The add and set helpers write rows straight into the
 * database with fixed filler values, so each test states only the columns it checks. `writeForm`
 * puts a small products form of the test's own into the same directory, next to the copied ones.
 */
#pragma once

#include "database.h"
#include "fakes.h"
#include "money.h"
#include "reportengine.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace varunda::test {

// Records the reports shown instead of opening a preview.
class FakeViewer final : public ReportViewer {
public:
    // The viewer is registered while this object lives; destroying any FakeViewer clears the
    // registration to null.
    FakeViewer() { setReportViewer(this); }
    ~FakeViewer() override { setReportViewer(nullptr); }
    void show(const BuiltReport& report, const QString& windowTitle, QWidget*) override {
        shown.append(report);
        titles.append(windowTitle);
    }
    // Each `show` call appends to both lists, so entry i of `shown` and entry i of `titles` belong
    // to the same report.
    QList<BuiltReport> shown;
    QStringList titles;
};

// The parse result is dereferenced directly, so `text` must be a value Money::parse accepts, such
// as "63,5" with a comma.
inline Money money(const char* text) {
    return *Money::parse(QString::fromUtf8(text));
}

// Fake services, a fresh database and the program's report forms in the fake program
// directory.
struct PrintingWorld {
    // Declaration order sets construction order: fakes first, then the database, then the viewer,
    // which is also destroyed first.
    FakeServices fakes;
    std::shared_ptr<db::Database> db = createProgramDatabase();
    FakeViewer viewer;

    // Copies only regular files matching *.rpt; QFile::copy does not overwrite a file already at
    // the target name.
    explicit PrintingWorld(const QString& formsDir) {
        const QDir forms(formsDir);
        for (const auto& name : forms.entryList({QStringLiteral("*.rpt")}, QDir::Files))
            QFile::copy(forms.filePath(name), fakes.directory.file(name));
    }

    // The settings' ticket lines: the shop's name first.
    void setTicketLines(const QString& l1, const QString& l2 = {}, const QString& l3 = {}) {
        // With no where clause this sets the lines on every row of geral; lines left out are
        // stored as empty strings.
        db->exec(QStringLiteral("update geral set linha1=?, linha2=?, linha3=?"), {l1, l2, l3});
    }

    void addCustomer(int codigo, const QString& nome, const QString& cidade = {}, QDate aniv = {}) {
        // Filler is derived from the code. For codigo 1 the phone is "1001" (1000 + 1) and the
        // address is "Rua 1". An invalid (default) birthday is stored as null.
        db->exec(QStringLiteral(
                     "insert into clientes (codigo, fone, nome, endereco, bairro, cep, cidade, data_aniv) "
                     "values (?,?,?,?,?,?,?,?)"),
                 {codigo, QString::number(1000 + codigo), nome, QStringLiteral("Rua %1").arg(codigo),
                  "Centro", "12345-000", cidade, aniv.isValid() ? db::Param(aniv) : db::Param(nullptr)});
    }
    // Every order gets the time 12:00:00 and an empty obs. The returned number is the database's
    // last insert id narrowed to 32 bits, and it is the value later helpers use as the order's
    // numero.
    std::int32_t addOrder(int cliente, QDate data, Money total, bool cancelado = false, Money taxa = {}) {
        db->exec(QStringLiteral("insert into pedidos (cod_cli, taxa, total, data, hora, obs, cancelado) "
                                "values (?,?,?,?,?,?,?)"),
                 {cliente, taxa, total, data, QTime(12, 0, 0), "", cancelado});
        return std::int32_t(db->lastInsertId());
    }
    // The item is tied to the order only by `numero`; nothing here checks that the order exists.
    void addItem(std::int32_t numero, int cod, Money qtde, const QString& desc, Money valorTot) {
        db->exec(QStringLiteral("insert into itens_pedido (numero, cod_pro, qtde, desc_pro, valor_tot) "
                                "values (?,?,?,?,?)"),
                 {numero, cod, qtde, desc, valorTot});
    }
    // Stock defaults to a default-constructed Money when `estoque` is not given.
    void addProduct(int codigo, const QString& produto, Money valor, bool controle, Money estoque = {}) {
        db->exec(
            QStringLiteral("insert into produtos (codigo, produto, valor, controle_estoque, estoque_atual) "
                           "values (?,?,?,?,?)"),
            {codigo, produto, valor, controle, estoque});
    }
};

// A form of the products, two columns (codigo and produto), under `name` in the fake program
// directory, reading through `source`.
inline void writeForm(PrintingWorld& w, const QString& name, const QString& source) {
    // QVERIFY failing here returns only from writeForm, so the calling test carries on and fails
    // on its own later checks.
    QFile f(w.fakes.directory.file(name));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // `source` is placed after four spaces under "source:", so only its first line gets that
    // indentation.
    f.write(QStringLiteral("title: Produtos\n"
                           "where: produtos.codigo integer\n"
                           "source:\n"
                           "    %1\n"
                           "field: codigo | integer\n"
                           "field: produto | text\n"
                           "column: codigo | Código | 20\n"
                           "column: produto | Produto | 80\n")
                .arg(source)
                .toUtf8());
}

} // namespace varunda::test
