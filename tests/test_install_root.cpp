// test_install_root.cpp - The install root and lock wait of the test builds
// of the tools.
//
// A relative root: every end-to-end test runs the programs with its own
// scratch folder as working directory, so tests never touch the real install
// root and never share model folders, and can run in parallel. The lock wait
// is the build's (VO_LOCK_WAIT_SECONDS): the programs' own for most tests, a
// short one for the tests of the bounded wait.

#include "install_root.h"

#ifndef VO_LOCK_WAIT_SECONDS
#error "VO_LOCK_WAIT_SECONDS must be defined by the build"
#endif

extern const char kVoInstallRoot[] = "vo-root";
extern const int kVoLockWaitSeconds = VO_LOCK_WAIT_SECONDS;
