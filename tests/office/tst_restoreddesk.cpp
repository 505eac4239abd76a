// After a restore through the backup window the running desk shows the restored data: the
// product pickers, the settings of the run and the logged-in operator's rights.

#include "backup.h"
#include "backupwindow.h"
#include "callerid.h"
#include "customerpanel.h"
#include "database.h"
#include "fakes.h"
#include "loginwindow.h"
#include "mainwindow.h"
#include "maskededit.h"
#include "order.h"
#include "orderpanel.h"
#include "orderstore.h"
#include "passwords.h"
#include "schema.h"
#include "session.h"
#include "startup.h"
#include "testdb.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace varunda;
using varunda::test::FakeMessages;

namespace {

class NoSource final : public CallerIdSource {
public:
    void start() override {}
};

// What the backup holds: two products, settings unlike the defaults, and the users a case
// gives. Afterwards the database is changed to other products and settings and a user "ana"
// with every right, who logs in; the desk then shows an order of that data.
struct Run {
    test::FakeServices fakes;
    std::shared_ptr<db::Database> db = test::createProgramDatabase();
    QTemporaryDir copies;
    std::unique_ptr<MainWindow> desk;
    std::unique_ptr<LoginWindow> acesso;
    QList<RunSettings> callerIdOpenedWith;

    explicit Run(const QList<test::UserRow>& backedUpUsers) {
        db->exec(QStringLiteral("insert into produtos (codigo, produto, valor) values "
                                "(1, 'Pizza', 300000), (2, 'Refrigerante', 99000)"));
        db->exec(QStringLiteral("update geral set taxa = 75000, impressora = 2, moeda = 1, cotacao = 52000, "
                                "fone_numero = 'N', ddd_local = '51', bina_fonte = 'N', "
                                "bina_endereco = 'central:3333', cupom_protocolo = 1, "
                                "cupom_porta = '192.168.0.50:9100', cupom_corte = 1"));
        for (const auto& user : backedUpUsers)
            test::insertUser(*db, user);
        QCOMPARE(DatabaseBackup::backup(copies.path()).outcome, DatabaseBackup::Outcome::Done);

        db->exec(QStringLiteral("delete from produtos"));
        db->exec(QStringLiteral("delete from usuarios"));
        db->exec(QStringLiteral("insert into produtos (codigo, produto, valor) values (3, 'Esfiha', 25000)"));
        db->exec(QStringLiteral("insert into clientes (codigo, fone, nome) values (7, '3333', 'Rui')"));
        db->exec(QStringLiteral("update geral set taxa = 30000, impressora = 1, moeda = 0, cotacao = null, "
                                "fone_numero = 'F', ddd_local = '', bina_fonte = '', bina_endereco = '', "
                                "cupom_protocolo = 0, cupom_porta = '', cupom_corte = 0"));
        test::insertUser(*db, {QStringLiteral("ana"), passwords::hash(QStringLiteral("Abc1"))});
        Order order;
        QVERIFY(order.insere(u"2", Product{3, QStringLiteral("Esfiha"), Money::fromRaw(25000)}, 0, Money())
                    .done());
        const std::int32_t numero =
            OrderStore(*db).grava(order, {7, Money(), QDate(2026, 3, 14), QTime(20, 0), QString(),
                                          PaymentMethod::Cash, std::nullopt});

        acesso = std::make_unique<LoginWindow>([this]() -> DeskWindow* {
            desk = std::make_unique<MainWindow>();
            desk->setCallerIdFactory([this](const RunSettings& settings) -> std::unique_ptr<CallerIdSource> {
                callerIdOpenedWith << settings;
                return std::make_unique<NoSource>();
            });
            return desk.get();
        });
        QVERIFY(acesso->load());
        acesso->show();
        acesso->usu->setText(QStringLiteral("ana"));
        acesso->sen->setText(QStringLiteral("Abc1"));
        QTest::mouseClick(acesso->Command1, Qt::LeftButton);
        QVERIFY(desk);
        QVERIFY(desk->retorna_pedido(numero));
        QCOMPARE(desk->customer->nom->text(), QStringLiteral("Rui"));
    }

    // Restores the copy through the window, as the operator does, and gives the message.
    FakeMessages::Entry restore() {
        BackupWindow bac(desk.get(), desk.get());
        bac.show();
        bac.Dir1->setPath(QFileInfo(copies.path()).absolutePath());
        auto* item = bac.Dir1->itemFor(copies.path());
        if (!item)
            return {};
        bac.Dir1->scrollToItem(item);
        QTest::mouseClick(bac.Dir1->viewport(), Qt::LeftButton, {}, bac.Dir1->visualItemRect(item).center());
        fakes.messages.clear();
        fakes.messages.answers.enqueue(true);
        QTest::mouseClick(bac.Command2, Qt::LeftButton);
        // The first message is the question before the restore.
        return fakes.messages.log.value(1);
    }

    QStringList pickers() const {
        QStringList out;
        for (int i = 1; i < desk->order->pro->count(); ++i)
            out << desk->order->pro->itemText(i);
        return out;
    }
    // Each order's number and total, in the run's database.
    QStringList orders() const {
        QStringList out;
        auto rows =
            session().base_dados->query(QStringLiteral("select numero, total from pedidos order by numero"));
        while (rows.next())
            out << QStringLiteral("%1:%2")
                       .arg(*rows.integer(u"numero"))
                       .arg(rows.integer(u"total").value_or(-1));
        return out;
    }
    QStringList products() const {
        QStringList out;
        auto rows =
            session().base_dados->query(QStringLiteral("select produto from produtos order by produto"));
        while (rows.next())
            out << *rows.text(u"produto");
        return out;
    }
    QList<QWidget*> deskControls() const {
        return {desk->order->Command1, desk->order->Command3, desk->Command4,         desk->Command5,
                desk->customer->fon,   desk->order->Frame2,   desk->customer->Frame1, desk->customer->Frame3};
    }
    // The toolbar as '1' (enabled) and '0', positions 1 to 8.
    QString toolbar() const {
        QString out;
        for (int position = 1; position <= 8; ++position)
            out += desk->toolbarButton(position)->isEnabled() ? u'1' : u'0';
        return out;
    }
};

test::UserRow ana() {
    return {QStringLiteral("ana"), passwords::hash(QStringLiteral("outra"))};
}

} // namespace

class TestRestoredDesk : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void restoredCatalogueAndSettingsReachTheDesk() {
        Run run({ana()});
        QVERIFY(run.desk);
        QCOMPARE(run.pickers(), QStringList{QStringLiteral("Esfiha")});
        QCOMPARE(run.callerIdOpenedWith.size(), 1);

        const auto message = run.restore();
        QCOMPARE(message.kind, FakeMessages::Kind::Information);
        QVERIFY2(message.text.startsWith(QStringLiteral("Restauração realizada com sucesso!")),
                 qPrintable(message.text));
        MainWindow& a = *run.desk;

        // The pickers offer the restored catalogue.
        QCOMPARE(run.products(), (QStringList{QStringLiteral("Pizza"), QStringLiteral("Refrigerante")}));
        QCOMPARE(run.pickers(), run.products());
        QCOMPARE(a.order->cod->itemText(1), QStringLiteral("1"));

        // The run's settings are the restored ones.
        const RunSettings& settings = session().settings;
        QCOMPARE(settings.taxa, Money::fromRaw(75000));
        QCOMPARE(settings.impressora, 2);
        QCOMPARE(settings.moeda, 1);
        QCOMPARE(settings.cotacao, Money::fromRaw(52000));
        QCOMPARE(settings.ddd_local, QStringLiteral("51"));
        QCOMPARE(settings.cupom.cupom_protocolo, 1);
        QCOMPARE(settings.cupom.cupom_porta, QStringLiteral("192.168.0.50:9100"));
        QVERIFY(settings.cupom.cupom_corte);
        QCOMPARE(a.order->tax->text(), QStringLiteral("7,50"));
        QCOMPARE(a.printOption(), 2);
        QCOMPARE(a.customer->Label1->text(), QStringLiteral("Número:"));
        QCOMPARE(session().keyCaption, QStringLiteral("Número:"));
        // The caller-ID source the restored settings name is opened.
        QCOMPARE(run.callerIdOpenedWith.size(), 2);
        QCOMPARE(run.callerIdOpenedWith.last().bina_fonte, QStringLiteral("N"));
        QCOMPARE(run.callerIdOpenedWith.last().bina_endereco, QStringLiteral("central:3333"));

        // The order and customer of the replaced data are gone; a new order is open.
        QVERIFY(a.customer->nom->text().isEmpty());
        QVERIFY(a.order->num->text().isEmpty());
        QVERIFY(a.order->pedido.isEmpty());
        QVERIFY(a.order->aberto());
    }

    // A copy a newer program made is refused, naming both levels: the running database keeps
    // its orders and totals, and the copy's trigger never reaches it.
    void newerCopyIsRefused() {
        Run run({ana()});
        QVERIFY(run.desk);
        {
            // The copy the window offers first: the newest dated one.
            auto copy = db::Database::open(DatabaseBackup::copies(run.copies.path()).first().path,
                                           startup::databaseKey());
            copy->exec(QStringLiteral("update geral set versao = 999"));
            copy->exec(QStringLiteral("create trigger dobra_totais after update on geral begin "
                                      "update pedidos set total = total * 2; end"));
        }
        const QStringList orders = run.orders();
        QCOMPARE(orders.size(), 1);

        const auto message = run.restore();
        QCOMPARE(message.kind, FakeMessages::Kind::Information);
        QCOMPARE(message.text, schema::newerLevelMessage(999) + QStringLiteral(" Nada foi restaurado."));
        QVERIFY2(message.text.contains(QStringLiteral("nível 999")) &&
                     message.text.contains(QStringLiteral("nível %1").arg(schema::Level)),
                 qPrintable(message.text));
        QCOMPARE(run.products(), QStringList{QStringLiteral("Esfiha")});
        QCOMPARE(run.orders(), orders);
        auto geral = session().base_dados->query(QStringLiteral("select versao from geral"));
        QVERIFY(geral.next());
        QCOMPARE(geral.integer(u"versao"), std::optional<std::int64_t>(schema::Level));
        // A write to the settings would set the copy's trigger off, were it there.
        session().base_dados->exec(QStringLiteral("update geral set taxa = taxa + 1"));
        QCOMPARE(run.orders(), orders);
    }

    // The rights are those the restored data gives the operator logged in, by name; without
    // that operator there is nothing left but leaving, and the operator is told to log in again.
    void operatorRightsAfterRestore_data() {
        QTest::addColumn<QString>("usuario"); // the one user of the backup; empty for none
        QTest::addColumn<bool>("ped");
        QTest::addColumn<bool>("rel");
        QTest::addColumn<QString>("toolbar");
        QTest::addColumn<bool>("deskOpen");
        QTest::addColumn<bool>("told");
        QTest::newRow("o mesmo operador, sem relatórios")
            << "ana" << true << false << "11011111" << true << false;
        QTest::newRow("nome em maiúsculas, sem pedidos")
            << "ANA" << false << true << "11111111" << false << false;
        QTest::newRow("outro operador") << "bia" << true << true << "00000001" << false << true;
        QTest::newRow("nenhum usuário") << "" << true << true << "00010001" << false << true;
    }
    void operatorRightsAfterRestore() {
        QFETCH(QString, usuario);
        QFETCH(bool, ped);
        QFETCH(bool, rel);
        QFETCH(QString, toolbar);
        QFETCH(bool, deskOpen);
        QFETCH(bool, told);
        QList<test::UserRow> users;
        if (!usuario.isEmpty()) {
            test::UserRow user{usuario, passwords::hash(QStringLiteral("x"))};
            user.ped = ped;
            user.rel = rel;
            users << user;
        }
        Run run(users);
        QVERIFY(run.desk);
        QCOMPARE(run.toolbar(), QStringLiteral("11111111"));

        const auto message = run.restore();
        QVERIFY2(message.text.startsWith(QStringLiteral("Restauração realizada com sucesso!")),
                 qPrintable(message.text));
        QCOMPARE(message.text.contains(QStringLiteral("O usuário atual não foi encontrado na base de dados "
                                                      "restaurada: saia do Varunda e entre novamente.")),
                 told);
        QCOMPARE(run.toolbar(), toolbar);
        for (QWidget* w : run.deskControls())
            QVERIFY2(w->isEnabled() == deskOpen, qPrintable(w->objectName()));
        QCOMPARE(session().rights.toolbarEnabled(3), toolbar[2] == u'1');
    }

    // A copy that is not one restores nothing: the desk keeps what it shows.
    void refusedRestoreLeavesTheDeskAsItWas() {
        Run run({ana()});
        QVERIFY(run.desk);
        const QString newest = DatabaseBackup::copies(run.copies.path()).first().path;
        QFile::remove(newest);
        {
            QFile junk(newest);
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write(QByteArray(4096, 'x'));
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not usable")));
        const auto message = run.restore();
        QVERIFY2(message.text.contains(QStringLiteral("Nada foi restaurado")), qPrintable(message.text));
        QCOMPARE(run.pickers(), QStringList{QStringLiteral("Esfiha")});
        QCOMPARE(run.desk->customer->nom->text(), QStringLiteral("Rui"));
        QCOMPARE(run.desk->printOption(), 1);
        QCOMPARE(run.toolbar(), QStringLiteral("11111111"));
        QCOMPARE(run.callerIdOpenedWith.size(), 1);
    }
};

QTEST_MAIN(TestRestoredDesk)
#include "tst_restoreddesk.moc"
