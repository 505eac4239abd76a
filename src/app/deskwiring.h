#pragma once

#include "customerregister.h"
#include "orderprinting.h"
#include "settlementwindow.h"

namespace varunda {

class MainWindow;

// The windows that the desk opens. Each lives in its subsystem's library and knows the
// desk only through the small interfaces it takes; here they are put together, for the
// program and for the tests that walk its menus.
struct DeskWiring {
    explicit DeskWiring(MainWindow* a);

    CustomerRegisterOpener customers;
    SettlementOpener settlement;
    OrderPrinting printing;
};

} // namespace varunda
