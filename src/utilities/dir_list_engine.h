// The utilities program's directory list: what each entry holds and shows,
// the four sort orders, and the marks with their total.
//
// Entries are numbered from 1: the first `dirs` are directory entries (".."
// and the subdirectories), the rest file entries. Each entry keeps its name
// as it is on disk, which every operation uses; its text (40 cells of the PC
// character set) is only what the list shows.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "utilities/command_line_engine.h"

namespace tnvx {

inline constexpr int kEntryWidth = 40;
inline constexpr int kShownNameCells = 12;  // a longer file name ends in "~"
inline constexpr uint8_t kCheckMark = 251;
inline constexpr uint8_t kMarkRule = 179;  // column 39 of a file entry
inline constexpr char kLinkSign = '@';     // column 38 of a broken link's entry

enum class EntryKind { kParent, kDirectory, kFile };

struct ListEntry {
  EntryKind kind = EntryKind::kFile;
  std::string name;   // as on disk
  int64_t size = 0;   // bytes; files only
  int64_t mtime = 0;  // seconds since the epoch; files only
  bool marked = false;
  // A symbolic link that leads to no file (its target missing, or a loop):
  // listed among the files as itself, so that it can be seen and deleted.
  // Its size is the link's own (the length of the name it holds), which is
  // what the list shows, sorts by and counts in the marked total; there is
  // nothing to copy or move.
  bool broken_link = false;
};

// ---- columns of a file entry -------------------------------------------------
// 8 cells, right-aligned; sizes of 100,000,000 bytes or more in K, M, G or T
// units (rounded) so that they always fit.
std::string SizeColumn(int64_t size);
// "mm-dd-yy" and "hh:mma" (12-hour clock, "a" or "p") of a local time.
std::string DateColumn(const std::tm& t);
std::string TimeColumn(const std::tm& t);
// A name on disk as the list shows it: PC characters, lower case for files,
// upper case for directories, cut to `cells` with a final "~".
std::string ShownFileName(std::string_view on_disk, int cells = kShownNameCells);
std::string ShownDirectoryName(std::string_view on_disk, int cells = kEntryWidth);
// The 40 cells of an entry.
std::string EntryText(const ListEntry& entry);

// ---- marked total ----------------------------------------------------------
// A marked file of 0 bytes counts as 1, so the total is 0 exactly when
// nothing is marked.
inline int64_t CountedSize(int64_t size) {
  return size == 0 ? 1 : size;
}
// The total with thousands separators in at most 12 characters: from
// 1,000,000,000 bytes on in K (then M, G) units.
std::string CombinedSizeText(int64_t total);

// ---- sort keys ---------------------------------------------------------------
// Minutes since a fixed day of a local date and time (chronological for any
// year).
int64_t DateKey(const std::tm& t);

// ---- the list ----------------------------------------------------------------
class DirectoryList {
 public:
  DirectoryList();

  // Rebuilds the list from the current directory: ".." unless it is "/",
  // the subdirectories (no names starting with "."), then the regular files
  // and the broken links matching `pattern`. False with the error number when the directory
  // cannot be read (what could be read is kept).
  bool Load(std::string_view pattern);
  // For tests and for lists built by hand.
  void Assign(std::vector<ListEntry> entries);

  int Count() const { return static_cast<int>(entries_.size()) - 1; }
  int Dirs() const { return dirs_; }
  int Files() const { return Count() - dirs_; }
  bool IsFile(int number) const { return number > dirs_ && number <= Count(); }
  const ListEntry& Entry(int number) const { return entries_[static_cast<size_t>(number)]; }
  // The texts the list box shows; element 0 is unused.
  std::vector<std::string>& Items() { return items_; }
  const std::vector<std::string>& Items() const { return items_; }

  // Sorts the file entries (the directory entries keep their order). Equal
  // keys keep the order they had, so repeated sorts never swap them.
  void Sort(SortOrder order);

  int64_t MarkedTotal() const { return marked_total_; }
  // Toggles the mark of a file entry; false (nothing changed) on any other.
  bool ToggleMark(int number);
  void SetMark(int number, bool marked);
  void MarkAll();
  void ClearMarks();

 private:
  void Refresh(int number);
  void ShowMark(int number);  // only the mark cell changes
  void Recount();

  std::vector<ListEntry> entries_;  // element 0 unused
  std::vector<std::string> items_;
  int dirs_ = 0;
  int64_t marked_total_ = 0;
};

}  // namespace tnvx
