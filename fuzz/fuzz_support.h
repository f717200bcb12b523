// fuzz_support.h - What the fuzz targets share: a scratch directory for the
// parsers that read files, the sample model's files, and putting the
// settings tool's global state back between inputs.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// 'ScratchPath()' - A path in the process's own scratch directory (made on
// first use, under TMPDIR or /tmp).
std::string ScratchPath(const std::string &name);

// 'WriteFile()' - Replace a file's content; false when it cannot be written.
bool WriteFile(const std::string &path, const std::uint8_t *data, std::size_t size);
bool WriteFile(const std::string &path, const std::string &text);

// The sample model's function and settings files (examples/xj252mk).
const std::string &SampleFunc();
const std::string &SampleRc();

// 'ResetSettings()' - The settings tool's table, settings record and custom
// label list as at process start.
void ResetSettings();

// 'LoadFuncPath()' - Open a function file and load it (LoadFuncFile);
// -1 when it cannot be opened or read.
int LoadFuncPath(const std::string &path);

// 'LoadSampleFunc()' - ResetSettings(), then load the sample function file.
void LoadSampleFunc();

}  // namespace fuzz
