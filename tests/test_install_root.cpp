// test_install_root.cpp - The install root of the test builds of the tools.
//
// A relative root: every end-to-end test runs the programs with its own
// scratch folder as working directory, so tests never touch the real install
// root and never share model folders, and can run in parallel.

#include "install_root.h"

extern const char kVoInstallRoot[] = "vo-root";
