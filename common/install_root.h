// install_root.h - The install root of the printer models and the bound of
// the wait for a model's lock.
//
// Both are compiled in: the programs link install_root.cpp, which takes the
// values of the VO_INSTALL_ROOT and VO_LOCK_WAIT_SECONDS build settings.
// Nothing at run time (no environment variable, no file, no option) can
// change them. The test programs link a variant of their own so that their
// model folders live in a scratch tree (and, for one test, the wait is
// short).

#pragma once

// Install root without a trailing slash, e.g. "/opt/vorlane/Nolbex".
extern const char kVoInstallRoot[];

// Longest wait for a model's lock, in seconds (model_lock.h).
extern const int kVoLockWaitSeconds;
