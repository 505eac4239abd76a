/*
 * Connects the desk's main window to the windows it opens. The constructor hands the window the
 * addresses of the customer and settlement openers and of the order printing. It then gives the
 * window one handler for each toolbar number from 1 to 7, one for districts, one for deliverers
 * and one for the order lookup, along with the factory for the caller-id source.
 */
#include "deskwiring.h"

#include "backupwindow.h"
#include "callerid.h"
#include "delivererregister.h"
#include "districtregister.h"
#include "mainwindow.h"
#include "ordermaintenance.h"
#include "productregister.h"
#include "reportwindow.h"
#include "services.h"
#include "settingswindow.h"
#include "stockentry.h"
#include "userregister.h"

namespace varunda {

// Both openers are built with the main window. Their addresses, and the address of printing, are
// kept by the window, so this object must outlive the window's use of them.
DeskWiring::DeskWiring(MainWindow* a) : customers(a), settlement(a) {
    a->setCustomerRegisterLauncher(&customers);
    a->setSettlementLauncher(&settlement);
    a->setOrderPrinter(&printing);
    a->setToolbarHandler(1, [a] { ProductRegister::open(a, a); });
    // This captures this, as the handler for number 5 also does. Moving or destroying the wiring
    // while the window can still call these handlers leaves them dangling.
    a->setToolbarHandler(2, [this] { customers.openCustomerRegister(); });
    a->setToolbarHandler(3, [a] {
        // The window lives on the stack only for this call. openModal must therefore be done with
        // it before it returns.
        ReportWindow rel(a);
        Services::opener().openModal(&rel);
    });
    a->setToolbarHandler(4, [a] {
        UserRegister cad_usu(a);
        Services::opener().openModal(&cad_usu);
    });
    a->setToolbarHandler(5, [this, a] {
        SettingsWindow con(a, &printing, a);
        Services::opener().openModal(&con);
    });
    a->setToolbarHandler(6, [a] {
        StockEntry ent(a);
        Services::opener().openModal(&ent);
    });
    a->setToolbarHandler(7, [a] {
        BackupWindow bac(a, a);
        Services::opener().openModal(&bac);
    });
    a->setBairrosHandler([a] {
        DistrictRegister cad_bai(a);
        Services::opener().openModal(&cad_bai);
    });
    a->setEntregadoresHandler([a] {
        DelivererRegister cad_ent(a);
        Services::opener().openModal(&cad_ent);
    });
    a->setConsultaHandler([a] {
        OrderMaintenance cons_ped(a, a);
        Services::opener().openModal(&cons_ped);
    });
    a->setCallerIdFactory(makeCallerIdSource);
}

} // namespace varunda
