// install_root.h - The install root of the printer models.
//
// The root is compiled in: the programs link install_root.cpp, which takes
// the value of the VO_INSTALL_ROOT build setting. Nothing at run time (no
// environment variable, no file) can move it. The test programs link a
// variant of their own so that their model folders live in a scratch tree.

#pragma once

// Install root without a trailing slash, e.g. "/opt/vorlane/Nolbex".
extern const char kVoInstallRoot[];
