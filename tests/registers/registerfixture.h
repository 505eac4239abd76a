/*
 * Gives each register test a fresh world: fake services plus a new program database, made again
 * for every instance. Helper inserts set up products, customers, cities and orders, and a count
 * runs any query. breakWrites and mendWrites make one table's writes fail and work again. typeText
 * sends text to a widget one key at a time.
 */
#pragma once

#include "database.h"
#include "fakes.h"
#include "money.h"
#include "testdb.h"

#include <QDate>
#include <QString>
#include <QTest>
#include <QWidget>
#include <memory>
#include <optional>

// One test's world for the registers: fake services and a fresh program database.
struct RegisterWorld {
    varunda::test::FakeServices fakes;
    // Each RegisterWorld gets its own database, so rows added by one test never reach another.
    std::shared_ptr<varunda::db::Database> db = varunda::test::createProgramDatabase();

    // valor is parsed with Money::parse and dereferenced, so it must be valid money text. A
    // missing controle or estoque goes in as null.
    void addProduct(int codigo, const QString& produto, const char* valor = "1",
                    std::optional<bool> controle = false, std::optional<varunda::Money> estoque = {}) {
        db->exec(QStringLiteral("insert into produtos (codigo,produto,valor,controle_estoque,estoque_atual) "
                                "values (?,?,?,?,?)"),
                 {codigo, produto, *varunda::Money::parse(QString::fromUtf8(valor)), controle, estoque});
    }
    // Address and district are always the same fixed values. Only phone, name, CEP, city and
    // birthday vary.
    void addCustomer(int codigo, const QString& fone, const QString& nome, std::optional<QString> cep = {},
                     std::optional<QString> cidade = {}, std::optional<QDate> aniv = {}) {
        db->exec(
            QStringLiteral("insert into clientes (codigo,fone,nome,endereco,bairro,cep,cidade,data_aniv) "
                           "values (?,?,?,?,?,?,?,?)"),
            {codigo, fone, nome, QStringLiteral("Rua A, 1"), QStringLiteral("Centro"), cep, cidade, aniv});
    }
    void addCity(const QString& cidade) {
        db->exec(QStringLiteral("insert into cidades (cidade) values (?)"), {cidade});
    }
    // Adds an order worth 5 and one item for it. lastInsertId must be read right after the order
    // insert so the item points to that order.
    void addOrder(int cod_cli, int cod_pro) {
        db->exec(QStringLiteral("insert into pedidos (cod_cli,taxa,total,cancelado) values (?,?,?,?)"),
                 {cod_cli, varunda::Money(), varunda::Money::fromUnits(5), false});
        db->exec(QStringLiteral("insert into itens_pedido (numero,cod_pro,qtde,desc_pro,valor_tot) "
                                "values (?,?,?,?,?)"),
                 {int(db->lastInsertId()), cod_pro, varunda::Money::fromUnits(1), QStringLiteral("x"),
                  varunda::Money::fromUnits(5)});
    }
    // Every write to the table fails from now on, as a full disk or a locked file would.
    void breakWrites(const QString& table) {
        // Each refusal is named broken_<op>_<table>, the name mendWrites uses to lift it, so the
        // two loops must build names the same way.
        for (const char* op : {"insert", "update", "delete"})
            varunda::test::refuseWrites(*db, QStringLiteral("broken_%1_%2").arg(QLatin1String(op), table),
                                        QLatin1String(op), table, {}, QStringLiteral("disk I/O error"));
    }
    void mendWrites(const QString& table) {
        for (const char* op : {"insert", "update", "delete"})
            varunda::test::liftRefusal(*db, QStringLiteral("broken_%1_%2").arg(QLatin1String(op), table),
                                       table);
    }
    // Wraps any select in count(*) so callers can pass a full query. A null count comes back as
    // -1.
    int count(const QString& sql, std::initializer_list<varunda::db::Param> params = {}) {
        auto row = db->query(
            QStringLiteral("select count(*) as n from (") + sql + QStringLiteral(") as counted"), params);
        row.next();
        return int(row.integer(u"n").value_or(-1));
    }
};

// Types text key by key, accented letters included (they have no key code of their own).
inline void typeText(QWidget* widget, const QString& text) {
    // ASCII characters go through keyClick, which maps them to keys. Others go as key events with
    // Key_unknown and the character as text, so the widget still gets the letter.
    for (QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}
