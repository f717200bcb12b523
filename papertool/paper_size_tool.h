// paper_size_tool.h - The label format tool: its request record, its add and
// remove operations, the line routines that every file edit uses, and the
// label catalogue and page constraint writers for page-description files.
//
// Other programs of the driver may link the papertool library and call any
// of these directly.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

inline constexpr std::size_t kRequestTextSize = 1024;  // path, model, printer
inline constexpr std::size_t kLabelFieldSize = 72;     // label name field
inline constexpr std::size_t kMaxLabelName = 32;       // bytes of a label name
inline constexpr std::size_t kMaxPrinterName = 1023;   // bytes of a printer name
inline constexpr std::size_t kMaxNumberText = 32;      // bytes of -w and -h values
inline constexpr std::size_t kLineChunkSize = 1024;    // line buffers: 1023 + NUL

// The request record. The driver owns one; every operation gets a copy.
struct LabelRequest {
  char szPath[kRequestTextSize];     // scratch: the file an operation works on
  char szModel[kRequestTextSize];    // model code
  char szPrinter[kRequestTextSize];  // value of -P, 1 to 1023 bytes
  char szLabel[kLabelFieldSize];     // value of -n or -d, 1 to 32 bytes
  std::int64_t nWidth;               // value of -w, millimetres, > 0
  std::int64_t nHeight;              // value of -h, millimetres, > 0
};

// 'VoPaperToolMain()' - Run the label format tool; returns the exit status
// (0, or -1 for a failed removal or addition).
int VoPaperToolMain(int argc, char **argv);

// 'DisplayHelp()' - Print the help text on standard output.
void DisplayHelp(LabelRequest request);

// 'AddLable()' - Add a custom label format: tell vopapertoolcups, then
// record it in the function, paper information and imaging-area files, all
// three or none. A format that the files already hold under the name (as
// RemoveLable finds it) is removed in the same step. Returns 0, -1 (a file
// cannot be opened, read or rewritten, or the size cannot be recorded;
// errno says why; no file changed), -2 (the outside program did not
// succeed; no file touched) or -3 (a file cannot be read where the format
// of that name is looked for; errno says why; no file changed).
int AddLable(LabelRequest request);

// 'RemoveLable()' - Remove the custom label format named in the request from
// the model's files, after telling vopapertoolcups. Returns 0, 1 (no format
// of that name: none in the function file, nothing changed; or none in the
// paper information file, after the function file lost the format's lines),
// -1 (a file cannot be opened, read or rewritten; errno says why; no file
// changed) or -2 (the outside program did not succeed; no file touched).
int RemoveLable(LabelRequest request);

// 'AskRemoval()' - RemoveLable's first step alone: tell vopapertoolcups to
// delete the format. Returns 0, or -2 (the outside program did not succeed).
int AskRemoval(LabelRequest request);

// 'RemoveLableFiles()' - RemoveLable's file changes alone, once the outside
// program has accepted the deletion; its results are RemoveLable's.
int RemoveLableFiles(LabelRequest request);

// 'Lookup_Lable()' - Find the identifier of the first line of a file that
// carries a format of this name. pszIdentifier (16 bytes) receives it.
// Returns 1; 0 when no line does or the file does not exist; -1 (errno says
// why) when the file exists but cannot be opened or read, or is no regular
// file.
int Lookup_Lable(const char *pszPath, const char *pszName, char *pszIdentifier);

// 'fread_line_string()' - Read one line, line feed included, into pszBuf
// (at most nSize - 1 bytes and a terminator). Returns the number of bytes
// read; 0 at the end of the stream. A longer line comes in pieces.
std::int64_t fread_line_string(char *pszBuf, std::size_t nSize, std::FILE *stream);

// 'fwrite_line_string()' - Write nLength bytes of pData to the stream;
// returns nLength. A stream that accepts nothing ends the write (the
// stream's error flag then tells the caller).
std::int64_t fwrite_line_string(const char *pData, std::int64_t nLength, std::FILE *stream);

// 'List_Lable()' - Write the label catalogue "<path>.list" of the custom
// label formats that a page-description file declares as page sizes.
// Returns the number of entries, or -1 when the input cannot be opened, the
// catalogue path does not fit or the catalogue cannot be written.
int List_Lable(const char *pszPath);

// 'SetConstraints()' - Write the UI constraint lines of the margins that
// cannot go with a page size of nSize. Always returns 0; a page size name
// too long for a 1023-byte line writes nothing.
int SetConstraints(std::FILE *stream, const char *pszPageSizeName, std::int64_t nSize);
