/*
 * Opens any register or settings window by a Window value and drives it as the operator would. It
 * types into fields found by object name, saves, and closes by Esc, the "Fechar" button or the
 * window's own close. Window and Way are declared as metatypes so tests can use them as data
 * columns. World owns the open dialog and, through RegisterWorld, the database and the fake
 * messages, whose kinds it lists in order.
 */
#pragma once

// Every window that stores typed fields (the registers and the settings), opened and driven
// as the operator would.
#include "cityregister.h"
#include "customerregister.h"
#include "delivererregister.h"
#include "districtregister.h"
#include "maskededit.h"
#include "productregister.h"
#include "registerfixture.h"
#include "settingswindow.h"
#include "stockentry.h"
#include "userregister.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace varunda;
using Kind = test::FakeMessages::Kind;

namespace {

// Q_DECLARE_METATYPE below lets both enums be QTest data columns.
enum class Window { Products, Customers, Cities, Districts, Deliverers, Users, StockEntry, Settings };
enum class Way { Esc, Fechar, WindowClose };

} // namespace

Q_DECLARE_METATYPE(Window)
Q_DECLARE_METATYPE(Way)

namespace {

// The table the window stores in.
QString tableOf(Window w) {
    switch (w) {
    case Window::Products:
        return QStringLiteral("produtos");
    case Window::Customers:
        return QStringLiteral("clientes");
    case Window::Cities:
        return QStringLiteral("cidades");
    case Window::Districts:
        return QStringLiteral("bairros");
    case Window::Deliverers:
        return QStringLiteral("entregadores");
    case Window::Users:
        return QStringLiteral("usuarios");
    case Window::StockEntry:
        return QStringLiteral("entradas");
    case Window::Settings:
        return QStringLiteral("geral");
    }
    // Reached only for a value outside the enum, which gives an empty table name.
    return {};
}

// One field to type into, named by object name, and the text to type there.
struct Typing {
    const char* field;
    QString text;
};

struct World : RegisterWorld {
    std::unique_ptr<QDialog> window;

    // The stock entry needs at least one product that keeps stock. Product 7 has stock control on
    // and a stock of Money().
    World() {
        // The stock entry lists the products that keep stock.
        addProduct(7, QStringLiteral("Gás P13"), "110", true, Money());
    }

    // A QVERIFY failure here returns only from open, not from the test that called it.
    void open(Window w) {
        switch (w) {
        case Window::Products:
            window = std::make_unique<ProductRegister>(nullptr);
            break;
        case Window::Customers:
            window = std::make_unique<CustomerRegister>();
            break;
        case Window::Cities:
            window = std::make_unique<CityRegister>();
            break;
        case Window::Districts:
            window = std::make_unique<DistrictRegister>();
            break;
        case Window::Deliverers:
            window = std::make_unique<DelivererRegister>();
            break;
        case Window::Users:
            window = std::make_unique<UserRegister>();
            break;
        case Window::StockEntry:
            window = std::make_unique<StockEntry>();
            break;
        case Window::Settings:
            window = std::make_unique<SettingsWindow>(nullptr);
            break;
        }
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    // Logs the missing object name so a renamed field shows in the output, then returns null.
    QLineEdit* field(const char* name) const {
        auto* found = window->findChild<QLineEdit*>(QLatin1String(name));
        if (!found)
            qWarning("no field %s", name);
        return found;
    }

    void type(const QList<Typing>& typing) {
        for (const Typing& t : typing) {
            QLineEdit* f = field(t.field);
            f->setFocus();
            // The field's text is selected first so typing replaces it instead of adding to it.
            f->selectAll();
            typeText(f, t.text);
        }
    }

    // Closes as the operator would: Esc in the focused field, "Fechar", or the window's own close.
    void close(Way way, Window w) {
        switch (way) {
        case Way::Esc:
            // Esc goes to whatever has focus, or to the window when nothing does, as a real key
            // press would.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(),
                            Qt::Key_Escape);
            break;
        case Way::Fechar:
            QTest::mouseClick(closeButton(w), Qt::LeftButton);
            break;
        case Way::WindowClose:
            window->close();
            break;
        }
    }

    QPushButton* closeButton(Window w) const {
        // Cities uses Command3 and Stock Entry and Settings use Command2 for closing. The other
        // windows use Command10.
        const char* name = w == Window::Cities       ? "Command3"
                           : w == Window::StockEntry ? "Command2"
                           : w == Window::Settings   ? "Command2"
                                                     : "Command10";
        return window->findChild<QPushButton*>(QLatin1String(name));
    }

    QPushButton* saveButton(Window w) const {
        // The same three windows save with Command1, and the rest with Command2.
        const char* name =
            w == Window::Cities || w == Window::StockEntry || w == Window::Settings ? "Command1" : "Command2";
        return window->findChild<QPushButton*>(QLatin1String(name));
    }

    // The kinds of every message shown so far, in the order they were shown.
    QList<Kind> kinds() const {
        QList<Kind> out;
        for (const auto& e : fakes.messages.log)
            out << e.kind;
        return out;
    }
};

} // namespace
