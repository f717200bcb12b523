// main.cpp - Entry point of voprintconf, the settings tool.

#include "file_util.h"
#include "voprintconf.h"

// Output that cannot be written fails the run with status 1.
int main(int argc, char **argv) {
  VoStartOutput();
  return VoFinishOutput(VoPrintConfMain(argc, argv), 1);
}
