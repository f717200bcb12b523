// main.cpp - Entry point of vopapertoollpr, the label format tool.

#include "paper_size_tool.h"

int main(int argc, char **argv) { return VoPaperToolMain(argc, argv); }
