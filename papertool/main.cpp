// main.cpp - Entry point of vopapertoollpr, the label format tool.

#include "file_util.h"
#include "paper_size_tool.h"

// Output that cannot be written fails the run with status -1 (255).
int main(int argc, char **argv) {
  VoStartOutput();
  return VoFinishOutput(VoPaperToolMain(argc, argv), -1);
}
