#pragma once

#include "money.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace varunda::db {
class Database;
}

namespace varunda {

// The delivery ticket's printer.
struct TicketSettings {
    int cupom_protocolo = 0;   // 0 plain text, 1 ESC/POS with Epson commands, 2 with Bematech commands
    QString cupom_porta;       // empty: the default ticket port; else a device, a file or host:port
    bool cupom_corte = false;  // cut the paper after the ticket (ESC/POS only)
    bool cupom_gaveta = false; // open the cash drawer after the ticket (ESC/POS only)
    int cupom_colunas = 48;    // characters a line holds: 48, or 42 and 32 on narrower paper
};

// The widths a ticket printer may have; any other stored value reads as the usual 48.
inline constexpr int TicketWidths[] = {48, 42, 32};
int ticketColumns(std::optional<std::int64_t> stored);

// Settings read from the one "geral" row when the main window loads and replaced
// whenever the settings window saves.
struct RunSettings {
    Money taxa;         // default delivery fee
    int impressora = 1; // 1 receipt roll, 2 A4, 3 custom paper, 4 no printer
    int moeda = 0;      // 0 reais, 1 dollars
    Money cotacao;      // exchange rate of the dollar mode
    QString ddd_local;  // the business's own area code, two digits or empty
    // Caller ID: bina_fonte "" none, "S" serial modem, "N" network (NCID); bina_endereco the
    // serial device or host:port; bina_inicio the modem's start command.
    QString bina_fonte, bina_endereco, bina_inicio;
    TicketSettings cupom;
};

// The operator's rights, read once at login. A null "ped" or "exc" (a user stored before
// the column existed) counts as granted; the toolbar rights are plain yes/no.
struct AccessRights {
    bool noUsers = false; // nobody registered: only the users register and exit
    std::optional<bool> ped, pro, cli, rel, usu, con, ent, bac, exc;
    std::optional<bool> etg; // the deliveries board

    bool deskAllowed() const { return !noUsers && ped != false; }
    bool deletionAllowed() const { return exc != false; }
    // The districts set every order's delivery fee: they go with the settings' right.
    bool districtsAllowed() const { return toolbarEnabled(5); }
    // The deliverers serve the deliveries board and its settling up: the board's right.
    bool deliverersAllowed() const { return !noUsers && etg.value_or(false); }
    // Toolbar positions 1..8 in the main window.
    bool toolbarEnabled(int position) const;
};

// "Fone:" unless the settings say the customer key is a customer number.
QString keyCaptionFor(const std::optional<QString>& foneNumero);

// Run-wide state shared by the windows.
struct Session {
    std::shared_ptr<db::Database> base_dados; // the run's open database
    // The file's password as the operator typed it at start-up, when neither the program's
    // nor the configured one opened the file; in memory only, for this run. Empty otherwise.
    QByteArray chave_digitada;
    bool cliente_novo = false; // last customer search found nobody
    RunSettings settings;
    // Read once at login. Windows opened later apply them each time they open: the order
    // maintenance window enables its deletion controls only when deletionAllowed().
    AccessRights rights;
    // The operator logged in, as usuarios spells the name; empty when nobody was registered.
    QString usuario;
    // Caption of the customer key, on the main window and the customer register alike.
    QString keyCaption = QStringLiteral("Fone:");
};

Session& session();
// Back to a fresh state (tests; a restore that reopens the database keeps the rest).
void resetSession();

} // namespace varunda
