#pragma once

#include "../../tools/faultproxy.h"

#include <QtGlobal>

namespace varunda::test {

// The fault proxy in front of the test server that VARUNDA_TEST_DB_URL names.
class FaultProxy : public varunda::FaultProxy {
public:
    FaultProxy() : varunda::FaultProxy(qEnvironmentVariable("VARUNDA_TEST_DB_URL")) {}
};

} // namespace varunda::test
