// What the fault sweeps share: the directory as bytes before and after a
// run, what differs, and the names of the file operations failed.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "files/files.h"
#include "files/streams.h"
#include "filters/capture_engine.h"

namespace tnvx::testing {

// Every file under the directory and its bytes, by name relative to it; the
// directory's own path, which differs from run to run, as "<dir>".
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  const std::string path = dir.string();
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    for (size_t at; (at = bytes.find(path)) != std::string::npos;)
      bytes.replace(at, path.size(), "<dir>");
    files[std::filesystem::relative(e.path(), dir).string()] = std::move(bytes);
  }
  return files;
}

// What differs between two snapshots, by name and size only.
inline std::string Differences(const std::map<std::string, std::string>& before,
                               const std::map<std::string, std::string>& after) {
  std::string out;
  for (const auto& [name, bytes] : before) {
    const auto it = after.find(name);
    if (it == after.end())
      out += "  " + name + " is gone\n";
    else if (it->second != bytes)
      out += "  " + name + " changed: " + std::to_string(bytes.size()) + " bytes before, " +
             std::to_string(it->second.size()) + " after\n";
  }
  for (const auto& [name, bytes] : after)
    if (!before.contains(name))
      out += "  " + name + " is new (" + std::to_string(bytes.size()) + " bytes)\n";
  return out;
}

// A record file as the filters write it, from a capture.
inline std::string RecordFile(const std::string& capture) {
  MemoryLineSource in(capture);
  StringSink out;
  ByteSink* outputs[] = {&out};
  RunCaptureFilter(in, CaptureChoice{}, outputs, Numbering::Shared, {});
  return out.bytes();
}

// The operations a write can fail in, and their names for the messages.
inline constexpr FileOp kWriteOps[] = {FileOp::Create,  FileOp::Write,  FileOp::Sync,
                                       FileOp::Close,   FileOp::Rename, FileOp::Remove,
                                       FileOp::Truncate};
inline constexpr int kFaultErrnos[] = {ENOSPC, EIO, EACCES};

inline const char* OpName(FileOp op) {
  switch (op) {
    case FileOp::Create:
      return "create";
    case FileOp::Write:
      return "write";
    case FileOp::Sync:
      return "sync";
    case FileOp::Close:
      return "close";
    case FileOp::Rename:
      return "rename";
    case FileOp::Remove:
      return "remove";
    case FileOp::Truncate:
      return "truncate";
    default:
      return "other";
  }
}

// A failed sync of the directory (named "." or "dir/") comes after the
// rename: the new file is in place, complete, and the failure is still
// reported.
inline bool DirectorySync(FileOp op, const std::string& path) {
  return op == FileOp::Sync && (path.empty() || path == "." || path.back() == '/');
}

}  // namespace tnvx::testing
