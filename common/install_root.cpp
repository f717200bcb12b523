// install_root.cpp - Defines the compiled-in install root of the models.

#include "install_root.h"

#ifndef VO_INSTALL_ROOT
#error "VO_INSTALL_ROOT must be defined by the build"
#endif

extern const char kVoInstallRoot[] = VO_INSTALL_ROOT;
