// install_root.cpp - Defines the compiled-in install root of the models and
// the bound of the wait for a model's lock.

#include "install_root.h"

#if !defined(VO_INSTALL_ROOT) || !defined(VO_LOCK_WAIT_SECONDS)
#error "VO_INSTALL_ROOT and VO_LOCK_WAIT_SECONDS must be defined by the build"
#endif

extern const char kVoInstallRoot[] = VO_INSTALL_ROOT;
extern const int kVoLockWaitSeconds = VO_LOCK_WAIT_SECONDS;
