// voprintconf.h - The settings tool: its driver and its phases.

#pragma once

// 'VoPrintConfMain()' - Run the settings tool; returns the exit status.
int VoPrintConfMain(int argc, char **argv);
