// label_request.h - The label format tool's request record, which its driver
// fills from the command line and hands by value to each operation.

#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kRequestTextSize = 1024;  // model, printer
inline constexpr std::size_t kLabelFieldSize = 72;     // label name field
inline constexpr std::size_t kMaxLabelName = 32;       // bytes of a label name
inline constexpr std::size_t kMaxPrinterName = 1023;   // bytes of a printer name
inline constexpr std::size_t kMaxNumberText = 32;      // bytes of -w and -h values

// The request record. The driver owns one; every operation gets a copy, and
// forms the paths of the files it works on in strings of its own.
struct LabelRequest {
  char szModel[kRequestTextSize];    // model code
  char szPrinter[kRequestTextSize];  // value of -P, 1 to 1023 bytes
  char szLabel[kLabelFieldSize];     // value of -n or -d, 1 to 32 bytes
  std::int64_t nWidth;               // value of -w, millimetres, > 0
  std::int64_t nHeight;              // value of -h, millimetres, > 0
};
