// options.h - Applying the command line's option/value pairs.

#pragma once

// 'ApplyCommandParameters()' - Apply the option/value pairs from position 3
// on. Returns 0, or the error code (2, 11 or 12) of the first refused pair
// after its message was printed.
int ApplyCommandParameters(int argc, char **argv);
