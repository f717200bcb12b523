// paper_size_tool.h - The label format tool's driver and its help.
//
// Other programs of the driver may link the papertool library and call its
// operations directly: label_edit.h (add, remove, look up), catalogue.h (the
// label catalogue and page constraints), line_io.h (the line routines).

#pragma once

#include "label_request.h"

// 'VoPaperToolMain()' - Run the label format tool; returns the exit status
// (0, or -1 for a failed removal or addition).
int VoPaperToolMain(int argc, char **argv);

// 'DisplayHelp()' - Print the help text on standard output.
void DisplayHelp(LabelRequest request);
