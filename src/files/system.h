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

// Where an installed copy keeps its files: `cmake --install` and the package
// put the programs in PREFIX/<programs> and the help file and the RIS table
// in PREFIX/<data>, both given relative to the prefix when the program is
// built. Any other place (the build folder, a folder of one's own) holds the
// data files beside the programs.
struct InstallLayout {
  std::string_view programs;  // e.g. "lib/tnvx"
  std::string_view data;      // e.g. "share/tnvx"
};
// The layout this build installs.
InstallLayout BuiltLayout();

struct Installation {
  std::string program_dir;  // the installation directory (InstallationDirectory)
  std::string data_dir;     // TNVX.HLP and ris_map.txt
  // An installed copy's prefix: program_dir is PREFIX/<programs> and
  // PREFIX/<data> is a directory. "" for any other copy. Nothing is ever
  // written below it.
  std::string prefix;
  bool installed() const { return !prefix.empty(); }
};
Installation LocateInstallation(std::string_view program_dir, const InstallLayout& layout);
// LocateInstallation(InstallationDirectory(), BuiltLayout()).
Installation FindInstallation();

// The user's configuration folder: $XDG_CONFIG_HOME/tnvx, else
// ~/.config/tnvx (a relative $XDG_CONFIG_HOME is ignored, as one that is
// unset or empty); "" when no home is known.
std::string UserConfigDirectory();

// True when a safe write could replace (or create) the file at `path`: its
// directory exists and may be written and searched, and an existing file is
// one we may write. Asked before choosing where to save; the write itself
// still reports what goes wrong.
bool MayReplaceFile(std::string_view path);
// Creates the directory `path` and any missing parents, each new one with
// `mode` (less the umask); true when it is a directory afterwards. The hook
// is asked MakeDirectory for each directory created. False + error number.
bool MakeDirectories(std::string_view path, unsigned mode = 0700);

// 0 when path is a regular file with an execute bit that we may execute;
// else 53 (missing, or not an executable regular file) or 75 (not
// permitted).
int ProgramFileError(const std::string& path);

// The program file a name stands for: the name as given when it contains
// "/", else the first executable regular file of that name in PATH (or the
// first file of that name at all); "" when none is found.
std::string FindProgram(std::string_view name);

}  // namespace tnvx
