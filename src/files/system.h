// Where the program is and what the system around it offers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tnvx {

// Bytes free to the user in the directory's file system, -1 on failure;
// *block, when given, receives its allocation unit (1 when it names none).
int64_t FreeSpace(std::string_view directory = ".", int64_t* block = nullptr);
std::string CurrentDirectory();

std::string ProgramPath();  // /proc/self/exe; "" when unknown
// Notes the program's path as started (argv[0]), for a system that cannot
// tell ProgramPath(): a name without "/" is looked up in PATH. Call it once
// at start, before the current directory changes.
void SetProgramName(std::string_view argv0);
// The directory of ProgramPath(), else of the path given to SetProgramName,
// without a trailing "/"; "" when neither is known (nothing may then be
// written there).
std::string InstallationDirectory();
// `name` in the directory `dir`, with one "/" between them ("/" itself
// already ends in it); "" when dir is "" (no directory known, so no file).
std::string FileInDirectory(std::string_view dir, std::string_view name);

// 0 when path is a regular file with an execute bit that we may execute;
// else 53 (missing, or not an executable regular file) or 75 (not
// permitted).
int ProgramFileError(const std::string& path);

// The program file a name stands for: the name as given when it contains
// "/", else the first executable regular file of that name in PATH (or the
// first file of that name at all); "" when none is found.
std::string FindProgram(std::string_view name);

}  // namespace tnvx
