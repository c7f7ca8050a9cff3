#pragma once

#include <QString>

namespace rezuror::test {

// When scripts/test runs several private desktops side by side, CTest allots each test that
// takes a whole desktop one of them (CTEST_RESOURCE_GROUP_0_DESKTOP names its id), and the
// desktop's variables (its display, buses, audio server, microphone) are in
// "$REZUROR_TEST_DESKTOPS_DIR/<id>.env" as the export lines scripts/test-services prints.
// Sets them in this process, before anything reads them; the program and every helper the
// test starts inherit them. Does nothing for a test CTest allotted no desktop.
//
// Returns an error for an allotment that names a desktop it cannot read: a test run on the
// wrong desktop would fight another test over it.
QString useAllottedDesktop();

} // namespace rezuror::test
