// Writing files without losing data.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "files/fd.h"
#include "files/streams.h"

namespace tnvx {

// A file written anew goes to a temporary file in the same directory and is
// renamed over its name only by Commit(), after every byte was written and
// flushed. Destroying an uncommitted writer removes the temporary file, so a
// failed run leaves the old file as it was and no partial file behind.
// Writing through a symbolic link replaces the file the link points to (the
// temporary file is made beside it) and keeps the link. Only a regular file
// is replaced: a FIFO, device or socket of that name is refused (54).
// Bytes are gathered in one block buffer and the file is written in whole
// blocks; the whole blocks of a large write go straight to the file, without
// a copy. The file is synced once, by Commit; meanwhile the system is asked
// to start writing it to disk every few megabytes, so that sync has little
// left to wait for.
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
  // Sends the gathered bytes to the file now, so that a failed write shows
  // before anything is replaced (several outputs committed together); false
  // + error number.
  bool Flush();
  // Flush, fsync, rename, fsync of the directory; false + error number. A
  // failed directory sync is reported although the file has been replaced.
  bool Commit();
  // Commits several files as one: every one flushed, synced and ready
  // before any is renamed over its name, and when a rename fails the files
  // already replaced get their old contents back. On failure every writer
  // is abandoned and no file is changed; false + error number, and
  // `failed` (when given) the index of the writer that failed. A failed
  // directory sync is reported as Commit reports it, the files replaced.
  static bool CommitAll(std::span<SafeWriter* const> writers, size_t* failed = nullptr);
  void Abandon();  // drop the temporary file
  // The new content stands under the name: true after a Commit (or
  // CommitAll) that failed only at the sync of the folder, whose entry for
  // the file may then not be on disk yet.
  bool Replaced() const;
  const std::string& Name() const;  // final name (a link stays the link's name)

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// An append that fails part-way is cut back to the length the file had
// before, so a file never holds half of what was appended; when even the
// cut-back fails, its error number is the one reported. Through a link it
// appends to the file the link points to; only a regular file (54).
bool AppendToFile(std::string_view name, std::string_view bytes);

// One append written piece by piece, as AppendToFile writes it at once: Open
// notes the file's length (or that it is new), Commit syncs and closes it,
// and a failed write, a failed Commit, Abandon or destruction before Commit
// cut it back to that length (a file the append made is removed). Pieces are
// gathered in one block; a piece as large goes straight to the file, so a
// long line is never copied.
class AppendStream final : public ByteSink {
 public:
  AppendStream();
  ~AppendStream() override;
  AppendStream(const AppendStream&) = delete;
  AppendStream& operator=(const AppendStream&) = delete;
  bool Open(std::string_view name);             // false + error number
  bool Write(std::string_view bytes) override;  // false + error number; the file cut back
  int Error() const override { return error_; }
  bool Commit();  // false + error number; the file cut back
  // Cuts back now; false + error number when even that failed.
  bool Abandon();

 private:
  bool WriteHeld();
  bool Fail(int err);  // cuts back; the cut-back's error wins when it fails
  bool CutBack();

  std::string path_;    // the name, resolved (a link stays the link)
  std::string target_;  // the file appended to
  Fd fd_;
  bool existed_ = false;
  int64_t length_ = 0;
  std::unique_ptr<char[]> held_;
  size_t held_size_ = 0;
  int error_ = 0;
};

// Several appends to one file kept together or not at all: Begin notes how
// long the file is (or that it does not exist yet), Undo puts it back so: the
// file cut back to that length, or removed when the appends made it. Through
// a link, the file it points to.
class AppendRun {
 public:
  bool Begin(std::string_view name);  // false + error number
  // False + error number when the file could not be put back: it still holds
  // what was appended since Begin.
  bool Undo();

 private:
  std::string path_;    // the name, resolved (a link stays the link)
  std::string target_;  // the file appended to
  bool existed_ = false;
  int64_t length_ = 0;
};

// Removes the temporary files of writes still in progress. Safe to call
// from a signal handler: a fatal signal must not leave partial files behind.
void RemoveTemporaryFiles();

}  // namespace tnvx
