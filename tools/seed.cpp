/*
 * Fills a database that already holds the program's tables with generated data, inside one
 * transaction that is committed only at the very end. It first reads what is stored, so new codes
 * continue from the highest ones and names and telephones are not repeated. It then inserts
 * products, cities, customers, stock entries, orders with their item lines and stock exits, and
 * optionally an operator. One seeded Random drives every choice, so the same seed over the same
 * stored data gives the same rows. Each Product record collects the stock it gains and loses along
 * the way, and one update pass at the end writes those totals; pointers into the product vector
 * are taken only after the vector has stopped growing.
 */
#include "seed.h"

#include "database.h"
#include "money.h"
#include "passwords.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QTime>
#include <algorithm>
#include <array>
#include <vector>

namespace varunda::seed {

namespace {

// SplitMix64: the same numbers on every platform and library, unlike the standard
// distributions, so a seed always gives the same file.
class Random {
public:
    // The seed is the whole starting state, so two generators with the same seed give the same
    // sequence.
    explicit Random(std::uint64_t seed) : state_(seed) {}
    // The result depends only on the seed and on how many calls came before, so adding, removing
    // or reordering any draw in generate changes every value drawn after it.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    int below(int n) { return n <= 1 ? 0 : int(next() % std::uint64_t(n)); }
    // Draws 0..99 and compares it with percent: chance(30) is true for draws 0 to 29, chance(0) is
    // never true and chance(100) is always true.
    bool chance(int percent) { return below(100) < percent; }
    // Every index of the array is possible; the arrays below all have members, so the draw is
    // never out of range.
    template <typename T, std::size_t N> const T& pick(const std::array<T, N>& from) {
        return from[std::size_t(below(int(N)))];
    }

private:
    std::uint64_t state_;
};

using namespace Qt::StringLiterals;

const std::array FirstNames = {
    u"Maria"_s,    u"José"_s,    u"Ana"_s,     u"João"_s,    u"Antônio"_s,   u"Francisca"_s, u"Carlos"_s,
    u"Paulo"_s,    u"Adriana"_s, u"Lucas"_s,   u"Juliana"_s, u"Marcos"_s,    u"Patrícia"_s,  u"Luiz"_s,
    u"Aline"_s,    u"Gabriel"_s, u"Camila"_s,  u"Rafael"_s,  u"Fernanda"_s,  u"Pedro"_s,     u"Letícia"_s,
    u"Mateus"_s,   u"Beatriz"_s, u"Rodrigo"_s, u"Larissa"_s, u"Eduardo"_s,   u"Vanessa"_s,   u"Felipe"_s,
    u"Júlia"_s,    u"Gustavo"_s, u"Bruna"_s,   u"Thiago"_s,  u"Sebastião"_s, u"Raimunda"_s,  u"Conceição"_s,
    u"Severino"_s, u"Cícero"_s,  u"Iracema"_s, u"Luzia"_s,   u"Benedito"_s,
};
const std::array Surnames = {
    u"Silva"_s,   u"Santos"_s,   u"Oliveira"_s,  u"Souza"_s,   u"Rodrigues"_s,  u"Ferreira"_s,
    u"Alves"_s,   u"Pereira"_s,  u"Lima"_s,      u"Gomes"_s,   u"Costa"_s,      u"Ribeiro"_s,
    u"Martins"_s, u"Carvalho"_s, u"Almeida"_s,   u"Lopes"_s,   u"Soares"_s,     u"Fernandes"_s,
    u"Vieira"_s,  u"Barbosa"_s,  u"Rocha"_s,     u"Dias"_s,    u"Nascimento"_s, u"Andrade"_s,
    u"Moreira"_s, u"Nunes"_s,    u"Marques"_s,   u"Machado"_s, u"Mendes"_s,     u"Freitas"_s,
    u"Cardoso"_s, u"Ramos"_s,    u"Gonçalves"_s, u"Araújo"_s,  u"Brandão"_s,
};
const std::array Streets = {
    u"Rua das Flores"_s,       u"Rua Sete de Setembro"_s, u"Av. Brasil"_s,       u"Rua XV de Novembro"_s,
    u"Rua Tiradentes"_s,       u"Av. Getúlio Vargas"_s,   u"Rua São João"_s,     u"Rua da Paz"_s,
    u"Rua Santa Luzia"_s,      u"Av. Independência"_s,    u"Rua Dom Pedro II"_s, u"Rua Marechal Deodoro"_s,
    u"Travessa do Comércio"_s, u"Rua Castro Alves"_s,     u"Rua Rui Barbosa"_s,  u"Av. Presidente Vargas"_s,
    u"Rua Duque de Caxias"_s,  u"Rua das Palmeiras"_s,    u"Rua Boa Vista"_s,    u"Rua Benjamin Constant"_s,
};
const std::array Districts = {
    u"Centro"_s,      u"Jardim América"_s, u"Vila Nova"_s,     u"Boa Vista"_s,        u"São José"_s,
    u"Santa Cruz"_s,  u"Jardim Europa"_s,  u"Vila Operária"_s, u"Alto da Serra"_s,    u"Bela Vista"_s,
    u"Cidade Nova"_s, u"Industrial"_s,     u"Liberdade"_s,     u"Parque das Águas"_s, u"Morada do Sol"_s,
};
const std::array Cities = {
    u"Campinas"_s,         u"Ribeirão Preto"_s, u"Londrina"_s,      u"Juiz de Fora"_s,
    u"Feira de Santana"_s, u"Uberlândia"_s,     u"Caxias do Sul"_s, u"Petrolina"_s,
};
const std::array Kinds = {
    u"Pizza"_s, u"Esfiha"_s, u"Lanche"_s,  u"Pastel"_s, u"Suco"_s,   u"Refrigerante"_s, u"Água"_s,
    u"Gás"_s,   u"Açaí"_s,   u"Sorvete"_s, u"Torta"_s,  u"Porção"_s, u"Cerveja"_s,      u"Salgado"_s,
};
const std::array Flavours = {
    u"Calabresa"_s,      u"Mussarela"_s,  u"Frango"_s, u"Portuguesa"_s,
    u"Quatro Queijos"_s, u"Marguerita"_s, u"Atum"_s,   u"Carne"_s,
    u"Palmito"_s,        u"Laranja"_s,    u"Uva"_s,    u"Limão"_s,
    u"Chocolate"_s,      u"Morango"_s,    u"Coco"_s,   u"Bacon"_s,
};
// These three lists span the product names: 14 kinds × 16 flavours × 6 sizes give 1344 distinct
// names before productName falls back to numbered ones.
const std::array Sizes = {u"P"_s, u"M"_s, u"G"_s, u"GG"_s, u"1L"_s, u"2L"_s};

// Reads index as a mixed-radix number where kind changes fastest, then flavour, then size. For
// example, index 15 gives kind 1, flavour 1 and size 0, which is "Esfiha Mussarela P". From index
// 1344 onwards the name is numbered, so index 1344 gives "Produto 1345", and such names never
// clash with the combined ones.
QString productName(int index) {
    const int combos = int(Kinds.size() * Flavours.size() * Sizes.size());
    if (index >= combos)
        return u"Produto %1"_s.arg(index + 1);
    const int kind = index % int(Kinds.size());
    const int flavour = (index / int(Kinds.size())) % int(Flavours.size());
    const int size = index / int(Kinds.size() * Flavours.size());
    return Kinds[kind] + u' ' + Flavours[flavour] + u' ' + Sizes[size];
}

// One record for each product, stored or new; stockChange starts at zero and is added to the
// stored stock only in the final pass.
struct Product {
    std::int64_t codigo;
    QString produto;
    Money valor;
    bool controlled;
    Money stockChange; // entries minus exits added now
};

// Reads the codigo column of the query's first row. max() over an empty table yields a null, so
// the result is 0 and new codes then start at 1.
std::int64_t highest(db::Database& db, const QString& sql) {
    auto row = db.query(sql);
    return row.next() ? row.integer(u"codigo").value_or(0) : 0;
}

} // namespace

Counts generate(db::Database& db, const Options& o) {
    Random random(o.seed);
    Counts counts;
    // Nothing is kept unless the commit at the end is reached; any db::Error thrown on the way
    // skips it.
    db::Transaction tx(db);

    // ---- Products: codes from the next free one, names never repeated.
    std::vector<Product> products;
    QSet<QString> names;
    {
        // Stored products can also appear in the generated orders, and their names are collected
        // so that new names avoid them.
        auto rows = db.query(u"select codigo, produto, valor, controle_estoque from produtos"_s);
        while (rows.next()) {
            const QString name = rows.text(u"produto").value_or(QString());
            names.insert(name);
            products.push_back({rows.integer(u"codigo").value_or(0), name,
                                rows.money(u"valor").value_or(Money()),
                                rows.boolean(u"controle_estoque").value_or(false), Money()});
        }
    }
    {
        std::int64_t codigo = highest(db, u"select max(codigo) as codigo from produtos"_s);
        auto insert =
            db.prepare(u"insert into produtos (codigo,produto,valor,controle_estoque,estoque_atual) "
                       "values (?,?,?,?,?)"_s);
        // i counts the products inserted, while index walks through the candidate names and skips
        // the taken ones. The loop always ends, because the numbered names from index 1344 on are
        // all distinct and at some point free.
        for (int i = 0, index = 0; i < o.products; ++index) {
            const QString name = productName(index);
            if (names.contains(name))
                continue;
            names.insert(name);
            const bool controlled = random.chance(50);
            // The raw value is a multiple of 2500 from 5000 to 300000; with below returning 0 it
            // is 5000, which the comment states is 0,50.
            const Money valor = Money::fromRaw((2 + random.below(119)) * 2500); // 0,50 to 30,00
            insert.reset();
            insert.bindAll(
                {++codigo, name, valor, controlled, controlled ? db::Param(Money()) : db::Param(nullptr)});
            insert.run();
            products.push_back({codigo, name, valor, controlled, Money()});
            ++i;
        }
        // This equals the number actually inserted, because the loop only counts inserted
        // products.
        counts.products = o.products;
    }

    // ---- Cities, as the city register keeps them: each name once.
    {
        // Cities are checked against what is stored, and the Cities list has no repeats, so each
        // name ends up in the table once; customers below only pick from this list.
        QSet<QString> stored;
        auto rows = db.query(u"select cidade from cidades"_s);
        while (rows.next())
            stored.insert(rows.text(u"cidade").value_or(QString()));
        auto insert = db.prepare(u"insert into cidades (cidade) values (?)"_s);
        for (const QString& city : Cities) {
            if (stored.contains(city))
                continue;
            insert.reset();
            insert.bindAll({city});
            insert.run();
        }
    }

    // ---- Customers: codes from the next free one, each telephone once.
    std::vector<std::int64_t> customers;
    QSet<QString> phones;
    {
        // Stored customers can also place the generated orders, and their telephones are kept out
        // of the new ones.
        auto rows = db.query(u"select codigo, fone from clientes"_s);
        while (rows.next()) {
            customers.push_back(rows.integer(u"codigo").value_or(0));
            phones.insert(rows.text(u"fone").value_or(QString()));
        }
    }
    {
        std::int64_t codigo = highest(db, u"select max(codigo) as codigo from clientes"_s);
        auto insert =
            db.prepare(u"insert into clientes (codigo,fone,nome,endereco,bairro,cep,cidade,data_aniv) "
                       "values (?,?,?,?,?,?,?,?)"_s);
        // Walks the 8-digit numbers from 20000000 in a scrambled but repeat-free order: the
        // step has no factor in common with the range.
        constexpr std::int64_t Range = 70000000, Step = 48271;
        // Because the step is coprime with the range, the walk visits all 70000000 values before
        // it comes back. The inner loop therefore always finds a free number while fewer than that
        // many are taken. For example, a walk at 69999999 steps to 48270, which gives "20048270".
        std::int64_t walk = std::int64_t(random.next() % Range);
        for (int i = 0; i < o.customers; ++i) {
            QString fone;
            do {
                walk = (walk + Step) % Range;
                fone = QString::number(20000000 + walk);
            } while (phones.contains(fone));
            phones.insert(fone);
            QString nome = random.pick(FirstNames) + u' ' + random.pick(Surnames);
            if (random.chance(60))
                nome += u' ' + random.pick(Surnames);
            const QString endereco = random.pick(Streets) + u", "_s + QString::number(1 + random.below(2500));
            // The first part is 10000 to 99998 and is padded to five digits, the second is 0 to
            // 999 and is padded to three digits, giving for example "12345-007". Half the
            // customers get no cep at all.
            const std::optional<QString> cep =
                random.chance(50)
                    ? std::optional(u"%1-%2"_s.arg(10000 + random.below(89999), 5, 10, QLatin1Char('0'))
                                        .arg(random.below(1000), 3, 10, QLatin1Char('0')))
                    : std::nullopt;
            // Birthdays as the customer register keeps them: day and month in a leap year.
            const std::optional<QDate> aniversario =
                random.chance(30) ? std::optional(QDate(2000, 1, 1).addDays(random.below(366)))
                                  : std::nullopt;
            insert.reset();
            // A braced list evaluates its elements left to right, so the district is always drawn
            // before the city and the sequence stays repeatable.
            insert.bindAll({++codigo, fone, nome, endereco, random.pick(Districts), cep, random.pick(Cities),
                            aniversario});
            insert.run();
            customers.push_back(codigo);
        }
        counts.customers = o.customers;
    }

    // ---- Stock entries of stock-controlled products, as the stock entry window stores them.
    std::vector<Product*> controlled;
    for (auto& p : products) {
        if (p.controlled)
            controlled.push_back(&p);
    }
    {
        // By default two entries are wanted for each controlled product. days counts both ends, so
        // firstDay equal to lastDay gives 1.
        const int wanted = o.entries >= 0 ? o.entries : int(controlled.size()) * 2;
        const int days = int(o.firstDay.daysTo(o.lastDay)) + 1;
        auto earlier =
            db.prepare(u"select cod_pro from entradas where cod_pro=? and quantidade=? and data=?"_s);
        auto insert = db.prepare(u"insert into entradas (cod_pro,quantidade,data) values (?,?,?)"_s);
        // If no product is stock-controlled, no entry is made. A skipped duplicate still uses up
        // one of the wanted entries, so counts.entries can be lower than wanted.
        for (int i = 0; i < wanted && !controlled.empty(); ++i) {
            Product* p = controlled[std::size_t(random.below(int(controlled.size())))];
            // The quantity is 50 to 1000 whole units.
            const Money quantidade = Money::fromUnits(50 + random.below(951));
            const QDate data = o.firstDay.addDays(random.below(days));
            // The stock entry window refuses the same product, quantity and date twice.
            earlier.reset();
            earlier.bindAll({p->codigo, quantidade, data});
            // The check runs inside the same transaction, so it also sees the entries inserted
            // earlier in this run.
            if (earlier.next())
                continue;
            insert.reset();
            insert.bindAll({p->codigo, quantidade, data});
            insert.run();
            p->stockChange += quantidade;
            ++counts.entries;
        }
    }

    // ---- Orders, numbered by the engine in date order, each line with its stock exit.
    if (o.orders > 0 && (customers.empty() || products.empty()))
        throw db::Error(1, u"sem clientes ou produtos para os pedidos"_s);
    {
        auto order = db.prepare(u"insert into pedidos (cod_cli, total, taxa, data, hora, obs, cancelado, "
                                "pagamento, troco_para) values (?,?,?,?,?,?,?,?,?)"_s);
        auto item = db.prepare(u"insert into itens_pedido (numero, cod_pro, qtde, desc_pro, valor_tot) "
                               "values (?,?,?,?,?)"_s);
        auto exit = db.prepare(u"insert into saidas (numero, cod_pro, quantidade) values (?,?,?)"_s);
        // The number of days counts both ends of the range.
        const std::int64_t days = o.firstDay.daysTo(o.lastDay) + 1;
        const std::array fees = {Money(), Money::fromUnits(3), Money::fromUnits(5)};
        const std::array remarks = {QString(), u"Troco para 50"_s, u"Sem cebola"_s, u"Cartão"_s,
                                    u"Interfone quebrado"_s};
        struct Line {
            Product* product;
            Money qtde;
            Money valor_tot;
        };
        std::vector<Line> lines;
        for (int k = 0; k < o.orders; ++k) {
            // Spreads the orders by integer division, never going backwards, so the insertion
            // order is the date order. For example, 10 days and 4 orders give day offsets 0, 2, 5
            // and 7; the 64-bit product keeps k × days from overflowing.
            const QDate data = o.firstDay.addDays(std::int64_t(k) * days / o.orders);
            // The hour runs from 10:00:00 to 22:59:59.
            const QTime hora = QTime(10, 0).addSecs(random.below(13 * 3600));
            const Money taxa = random.pick(fees);
            // 15% of orders draw a remark, and that list also holds an empty one.
            const QString obs = random.chance(85) ? QString() : random.pick(remarks);
            const std::int64_t cliente = customers[std::size_t(random.below(int(customers.size())))];
            // Distinct products, so that each line's exit is its own.
            const int count = std::min<int>(1 + random.below(6), int(products.size()));
            lines.clear();
            while (int(lines.size()) < count) {
                Product* p = &products[std::size_t(random.below(int(products.size())))];
                if (std::find_if(lines.begin(), lines.end(), [p](const Line& l) { return l.product == p; }) ==
                    lines.end()) {
                    // Three quarters of the lines have a quantity of 1 and the rest 2 to 4; the
                    // conditional binds before the addition.
                    const Money qtde = Money::fromUnits(random.chance(75) ? 1 : 2 + random.below(3));
                    lines.push_back({p, qtde, qtde.times(p->valor)});
                }
            }
            // The order total is the delivery fee plus every line's total.
            Money sum = taxa;
            for (const Line& l : lines)
                sum += l.valor_tot;
            // Half pay cash, some of them with a note of 50 or 100 above the total.
            const int way = random.below(4);
            // Draws 2 and 3 both give "D", so half of the orders get it, and only those may get a
            // troco_para value.
            const QString pagamento = way == 0 ? u"C"_s : way == 1 ? u"P"_s : u"D"_s;
            db::Param troco = nullptr;
            if (pagamento == u"D"_s && random.chance(30)) {
                // Rounds the total up to a multiple of the note. For example, 72,40 rounds to 100,
                // 130 rounds to 200, and 50 exactly stays 50, so the value can equal the total.
                const std::int64_t note = sum <= Money::fromUnits(50) ? 50 : 100;
                const std::int64_t units =
                    (sum.raw() + note * Money::Scale - 1) / (note * Money::Scale) * note;
                troco = Money::fromUnits(units);
            }
            order.reset();
            order.bindAll({cliente, sum, taxa, data, hora, obs, false, pagamento, troco});
            order.run();
            // The number the engine gave the order links its item lines and its exits to it.
            const std::int64_t numero = db.lastInsertId();
            for (const Line& l : lines) {
                item.reset();
                item.bindAll({numero, l.product->codigo, l.qtde, l.product->produto, l.valor_tot});
                item.run();
                exit.reset();
                exit.bindAll({numero, l.product->codigo, l.qtde});
                exit.run();
                // Every line gets an exit, but only a stock-controlled product's stock goes down.
                if (l.product->controlled)
                    l.product->stockChange -= l.qtde;
            }
            counts.items += count;
        }
        counts.orders = o.orders;
    }

    // ---- Stock: entries minus exits, added to what was stored.
    {
        // coalesce counts a null stock as 0. The controle_estoque condition limits the update to
        // stock-controlled rows, and products with no change are skipped.
        auto update = db.prepare(u"update produtos set estoque_atual=coalesce(estoque_atual, 0)+? "
                                 "where codigo=? and controle_estoque=?"_s);
        for (const Product* p : controlled) {
            if (p->stockChange.isZero())
                continue;
            update.reset();
            update.bindAll({p->stockChange, p->codigo, true});
            update.run();
        }
    }

    // ---- An operator with every right, to log in with.
    if (!o.user.isEmpty()) {
        // The operator is added only when no row has that name; the password is stored hashed and
        // the registration date is lastDay.
        auto same = db.query(u"select codigo from usuarios where usuario=?"_s, {o.user});
        if (!same.next()) {
            const std::int64_t codigo = highest(db, u"select max(codigo) as codigo from usuarios"_s) + 1;
            db.exec(
                u"insert into usuarios (codigo, usuario, senha, data_cadastro, ped, pro, cli, rel, usu, con, "
                "ent, bac, exc, etg) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"_s,
                {codigo, o.user, passwords::hash(o.password), o.lastDay, true, true, true, true, true, true,
                 true, true, true, true});
        }
    }

    // The single commit makes every insert of this run stand together.
    tx.commit();
    return counts;
}

} // namespace varunda::seed
