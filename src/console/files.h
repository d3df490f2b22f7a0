// File primitives with the program's single error number.
//
// Every primitive clears the error number when it starts and sets it when it
// fails; callers read DosErrorNumber() right after the call they check.
// Names may end in blanks (pick lists hand back padded names); a "\" is taken
// as "/"; when no file of exactly the given name exists, a file in the same
// directory whose name matches without regard to case is used. That lookup is
// done here, once, so no caller repeats it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/file_errors.h"
#include "console/file_names.h"
#include "console/file_streams.h"

namespace tnvx {

// Removes the temporary files of writes still in progress. Safe to call
// from a signal handler: a fatal signal must not leave partial files behind.
void RemoveTemporaryFiles();

// ---- fault injection (tests) ----------------------------------------------
// When set, every file operation asks the hook first; a non-zero return is
// taken as that errno for the operation. Root ignores permissions, so tests
// simulate read-only directories and full disks through this seam.
// The path is the name the caller gave, resolved: for a safe write, a copy or
// a rename the final (destination) name, not the temporary file. Write is
// asked before each system write call. Removing our own temporary files
// after a failure is not asked, so a test fault never leaves one behind.
// ProgramPath is asked before the system is asked for the running program's
// path (the path given is "/proc/self/exe").
enum class FileOp { Open, Create, Write, Rename, Remove, ChangeDir, ProgramPath };
using FaultHook = std::function<int(FileOp op, const std::string& path)>;
void SetFaultHook(FaultHook hook);  // empty hook clears it

// ---- queries -------------------------------------------------------------
bool FileExists(std::string_view spec);  // regular files only; wildcards allowed
int FileCount(std::string_view spec);
// Names matching spec (bare names, no directory), sorted by name.
std::vector<std::string> ReadNames(std::string_view spec);
struct DirEntry {
  std::string name;
  bool is_dir = false;
  int64_t size = 0;
};
// Entries (files and directories, not "." and "..") matching spec, sorted.
std::vector<DirEntry> ListDirectory(std::string_view spec);
int64_t SizeOfFile(std::string_view name);  // -1 if none or on failure
int64_t CountFileLines(std::string_view name, int buffer_length = 4096);  // -1 on failure
int64_t FreeSpace(std::string_view directory = ".");                      // bytes, -1 on failure
std::string CurrentDirectory();
std::string ProgramPath();  // /proc/self/exe; "" when unknown
// Notes the program's path as started (argv[0]), for a system that cannot
// tell ProgramPath(): a name without "/" is looked up in PATH. Call it once at
// start, before the current directory changes.
void SetProgramName(std::string_view argv0);
// The directory of ProgramPath(), else of the path given to SetProgramName,
// without a trailing "/"; "" when neither is known (nothing may then be
// written there).
std::string InstallationDirectory();
// The program file a name stands for: the name as given when it contains
// "/", else the first executable regular file of that name in PATH (or the
// first file of that name at all); "" when none is found.
std::string FindProgram(std::string_view name);

// ---- operations ------------------------------------------------------------
bool ChangeDir(std::string_view path);
bool RenameFile(std::string_view old_name,
                std::string_view new_name);  // refuses an existing target: 58
bool DeleteFile(std::string_view name);
bool CreateEmptyFile(std::string_view name);
// Copies through a temporary file in the destination's directory, keeps the
// source's modification time; never leaves a partial destination, and refuses
// an existing destination the user may not write (87). Returns the
// stage: 0 buffer too small (<= 64, error 83), 1 stopped at the source,
// 2 reached the destination (failure or success).
int CopyFile(std::string_view source, std::string_view destination, int buffer_length = 4096);

// ---- reading ---------------------------------------------------------------
// The reader of every text file the program reads (captures, record files,
// index and help files): opens for reading only, regular files only, and
// hands out lines by the line rule of file_streams.h through a block buffer.
// Failures set the error number and Error().
class LineReader final : public LineSource {
 public:
  LineReader();
  ~LineReader() override;
  LineReader(LineReader&&) noexcept;
  LineReader& operator=(LineReader&&) noexcept;
  bool Open(std::string_view name);  // resolves the name; false + error number on failure
  bool IsOpen() const;
  bool Next(std::string_view& line) override;
  int64_t LineStart() const override;
  int64_t LineEnd() const override;
  bool Seek(int64_t offset) override;
  int Error() const override;
  // Next line copied into `line`; false at end of input (error 62) or on failure.
  bool ReadLine(std::string& line);
  int64_t Offset() const;  // byte offset of the next unread byte
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Whole-file read; false + error number on failure.
bool ReadWholeFile(std::string_view name, std::string& bytes);

// ---- writing ---------------------------------------------------------------
// A file written anew goes to a temporary file in the same directory and is
// renamed over its name only by Commit(), after every byte was written and
// flushed. Destroying an uncommitted writer removes the temporary file, so a
// failed run leaves the old file as it was and no partial file behind.
class SafeWriter final : public ByteSink {
 public:
  SafeWriter();
  ~SafeWriter() override;
  SafeWriter(SafeWriter&&) noexcept;
  SafeWriter& operator=(SafeWriter&&) noexcept;
  bool Open(std::string_view name);  // false + error number
  bool IsOpen() const;
  bool Write(std::string_view bytes) override;  // false + error number (61: disk full)
  int Error() const override;                   // error number of the first failed write
  bool Failed() const;                          // any write failed since Open
  bool Commit();                                // flush, fsync, rename; false + error number
  void Abandon();                               // drop the temporary file
  const std::string& Name() const;              // final name

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// An append that fails part-way is cut back to the length the file had
// before, so a file never holds half of what was appended.
bool AppendToFile(std::string_view name, std::string_view bytes);

// ---- handle primitives -------------------------------------------------------
// Handles are descriptors moved above 4 (4 and below are the standard devices).
int OpenHandle(std::string_view name);  // -1 on failure
bool CloseHandle(int handle);           // <= 4: error 52
// Reads up to buffer_length bytes, cuts at the first CR, continues after the
// byte that follows it; error 62 at end, 83 when no CR within a full buffer.
std::string ReadHandleLine(int handle, int buffer_length);
bool ReadBlock(int handle, std::string& buffer);  // exactly buffer.size() bytes; 62 short, 83 empty
bool WriteBlock(int handle, std::string_view data);  // 61 short, 83 empty
bool SeekHandle(int handle, int64_t position);       // handle 0: 52
int64_t HandleLength(int handle);                    // -1 on failure
bool HandleAtEnd(int handle);                        // true at end or on failure

}  // namespace tnvx
