// main.cpp - Entry point of voprintconf, the settings tool.

#include "voprintconf.h"

int main(int argc, char **argv) { return VoPrintConfMain(argc, argv); }
