/*
 * Turns directory data into the 40-cell rows of a list, and sorts and marks its files. Load
 * gathers entries from the current directory and hands them to Assign, which counts the leading
 * directories, builds each row text and sums the marks. The entries and their texts are parallel
 * vectors with the same numbering, element 0 being a placeholder, so code that moves or changes an
 * entry has to do the same to its text. Sorting and marking work on the numbers above dirs_, which
 * Assign therefore sets before the marks are summed.
 */
#include "utilities/dir_list_engine.h"

#include <algorithm>
#include <numeric>

#include "files/cp437.h"
#include "files/files.h"
#include "files/text.h"

namespace tnvx {
namespace {

constexpr int kSizeCells = 8;
constexpr int64_t kLargestPlainSize = 99'999'999;
// With its commas this is "999,999,999", 11 characters; one more byte would give 13 and overrun
// kTotalCells.
constexpr int64_t kLargestPlainTotal = 999'999'999;
constexpr int kTotalCells = 12;
constexpr std::string_view kUnits = "KMGTPE";
// Shown for a letter of a name that the PC character set lacks.
constexpr char kStandIn = '?';

// Keeps the last two digits, so the result is two cells wide for any n from 0 up: 5 gives "05",
// 105 also "05".
std::string TwoDigits(int n) {
  return std::string{static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

// n / 1024^power, rounded to the nearest whole number.
int64_t ScaledDown(int64_t n, int power) {
  uint64_t divisor = 1;
  for (int i = 0; i < power; ++i) divisor *= 1024;
  const uint64_t u = static_cast<uint64_t>(n);
  const uint64_t q = u / divisor;
  // The threshold is half the divisor, rounded up: 1536 at power 1 leaves 512 of 1024 and becomes
  // 2. At power 0 it is 1, which a remainder of 0 never reaches, so n comes back unchanged.
  return static_cast<int64_t>(u % divisor >= divisor - divisor / 2 ? q + 1 : q);
}

std::string WithSeparators(int64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the digits still to come are a multiple of three: 1234567 gets one with 6
    // left and one with 3 left. A minus sign would count as a digit, so n must not be negative.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Byte-wise comparison of two texts as if both were padded with blanks to
// the same length.
int ComparePadded(std::string_view a, std::string_view b) {
  const size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char ca = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
    const unsigned char cb = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

// The extension is what follows the last "."; a name without one has none.
void SplitExtension(std::string_view name, std::string_view& base, std::string_view& ext) {
  // "a.tar.gz" splits into "a.tar" and "gz", and ".profile" into an empty base and "profile". Both
  // results point into `name`, which must outlive them.
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    base = name;
    ext = {};
  } else {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
}

std::tm LocalTime(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

// Days since 1970-01-01. Years are counted from March, which puts the leap day last, and grouped
// in eras of 400 years, each 146097 days. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306
// and doe 135080; 584388 + 135080 - 719468 is 0.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// What an entry is ordered by: a text compared byte by byte as if padded
// with blanks (the name; the extension, then the name before it), or a number.
struct SortKey {
  // Fields that an order does not use keep these defaults in both keys, so they compare equal and
  // CompareKeys needs no order of its own.
  std::string first;
  std::string second;
  int64_t number = 0;
};

SortKey MakeSortKey(const ListEntry& e, SortOrder order) {
  SortKey key;
  switch (order) {
    case SortOrder::kNone:
      break;
    case SortOrder::kName:
      key.first = ToLower(e.name);
      break;
    case SortOrder::kExtension: {
      // Blanks sort before every character of a name, so files without an
      // extension come first.
      const std::string lower = ToLower(e.name);
      std::string_view base, ext;
      SplitExtension(lower, base, ext);
      // Both views point into `lower`, which ends with this case; the assignments copy the
      // characters into the key.
      key.first = ext;
      key.second = base;
      break;
    }
    case SortOrder::kSize:
      key.number = e.size;
      break;
    case SortOrder::kDate:
      key.number = DateKey(LocalTime(e.mtime));
      break;
  }
  return key;
}

int CompareKeys(const SortKey& a, const SortKey& b) {
  if (int c = ComparePadded(a.first, b.first)) return c;
  if (int c = ComparePadded(a.second, b.second)) return c;
  return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
}

}  // namespace

// ---- columns -------------------------------------------------------------------

std::string SizeColumn(int64_t size) {
  if (size < 0) size = 0;
  std::string text = std::to_string(size);
  // Takes the smallest unit whose text fits: 100,000,000 becomes "97656K", while 20,000,000,000
  // would need nine cells in K and becomes "19073M".
  for (int power = 1; size > kLargestPlainSize && power <= static_cast<int>(kUnits.size());
       ++power) {
    const int64_t scaled = ScaledDown(size, power);
    text = std::to_string(scaled) + kUnits[static_cast<size_t>(power - 1)];
    if (static_cast<int>(text.size()) <= kSizeCells) break;
  }
  return Spaces(kSizeCells - static_cast<int>(text.size())) + text;
}

std::string DateColumn(const std::tm& t) {
  return TwoDigits(t.tm_mon + 1) + "-" + TwoDigits(t.tm_mday) + "-" +
         TwoDigits((t.tm_year + 1900) % 100);
}

std::string TimeColumn(const std::tm& t) {
  // Hours 0 and 12 both show as 12, told apart by the letter: 00:05 is "12:05a", 13:05 is
  // "01:05p".
  const int hour = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
  return TwoDigits(hour) + ":" + TwoDigits(t.tm_min) + (t.tm_hour < 12 ? "a" : "p");
}

std::string ShownFileName(std::string_view on_disk, int cells) {
  // The conversion comes first so that the cut counts PC characters, one to a cell, and not UTF-8
  // bytes.
  return CutWithMark(ToLower(Utf8ToPc(on_disk, kStandIn)), cells);
}

std::string ShownDirectoryName(std::string_view on_disk, int cells) {
  return CutWithMark(ToUpper(Utf8ToPc(on_disk, kStandIn)), cells);
}

std::string EntryText(const ListEntry& entry) {
  switch (entry.kind) {
    case EntryKind::kParent:
      return PadRight("..", kEntryWidth);
    case EntryKind::kDirectory:
      return PadRight(ShownDirectoryName(entry.name), kEntryWidth);
    case EntryKind::kFile:
      break;
  }
  // The widths must add up to kEntryWidth: name 13, size 8, blank, date 8, blank and time 6 make
  // 37, then the link sign, the rule and the mark in cell 40, which ShowMark overwrites in place.
  const std::tm t = LocalTime(entry.mtime);
  std::string text = PadRight(ShownFileName(entry.name), kShownNameCells + 1);
  text += SizeColumn(entry.size);
  text += ' ';
  text += DateColumn(t);
  text += ' ';
  text += TimeColumn(t);
  text += entry.broken_link ? kLinkSign : ' ';
  text += static_cast<char>(kMarkRule);
  text += entry.marked ? static_cast<char>(kCheckMark) : ' ';
  return text;
}

std::string CombinedSizeText(int64_t total) {
  // 1,000,000,000 is the first total to be scaled: 976562.5 K rounds up to "976,563K".
  if (total <= kLargestPlainTotal) return WithSeparators(total);
  std::string text;
  for (int power = 1; power <= static_cast<int>(kUnits.size()); ++power) {
    text = WithSeparators(ScaledDown(total, power)) + kUnits[static_cast<size_t>(power - 1)];
    if (static_cast<int>(text.size()) <= kTotalCells) break;
  }
  return text;
}

// ---- sort keys ---------------------------------------------------------------

int64_t DateKey(const std::tm& t) {
  // Seconds are left out, so files changed within the same minute tie in a date sort and keep
  // their order.
  return DaysFromCivil(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday) * 1440 + t.tm_hour * 60 +
         t.tm_min;
}

// ---- the list ----------------------------------------------------------------

DirectoryList::DirectoryList() : entries_(1), items_(1) {}

void DirectoryList::Assign(std::vector<ListEntry> entries) {
  entries_.assign(1, ListEntry{});
  entries_.insert(entries_.end(), std::make_move_iterator(entries.begin()),
                  std::make_move_iterator(entries.end()));
  dirs_ = 0;
  // Counting stops at the first file, so callers must put all directory entries in front; one
  // behind a file would be numbered as a file.
  while (dirs_ < Count() && entries_[static_cast<size_t>(dirs_ + 1)].kind != EntryKind::kFile)
    ++dirs_;
  items_.assign(entries_.size(), {});
  for (int i = 1; i <= Count(); ++i) Refresh(i);
  Recount();
}

bool DirectoryList::Load(std::string_view pattern) {
  std::vector<ListEntry> entries;
  bool ok = true;
  if (CurrentDirectory() != "/") entries.push_back({EntryKind::kParent, "..", 0, 0, false});

  // Directories whatever the pattern; files that match it. A pattern that
  // starts with "." asks for the hidden files too, so it is read apart.
  std::vector<DirEntry> all = ListDirectory("*", true);
  ok = ok && !DosError();
  // The directories are taken before `all` may be replaced by the listing for a "." pattern; the
  // file loop below skips directories in either listing.
  for (const DirEntry& e : all)
    if (e.is_dir) entries.push_back({EntryKind::kDirectory, e.name, 0, 0, false});
  const std::string wanted = NormaliseName(pattern);
  if (!wanted.empty() && wanted[0] == '.') {
    all = ListDirectory(wanted, true);
    ok = ok && !DosError();
  }
  for (const DirEntry& e : all) {
    if (e.is_dir || !WildcardMatch(wanted, e.name)) continue;
    entries.push_back({EntryKind::kFile, e.name, e.size, e.mtime, false, e.broken_link});
  }
  Assign(std::move(entries));
  return ok;
}

void DirectoryList::Sort(SortOrder order) {
  if (order == SortOrder::kNone || Files() < 2) return;
  // Keys once per entry, then the entries in key order; equal keys keep
  // their places relative to each other.
  const size_t first = static_cast<size_t>(dirs_ + 1);
  const size_t n = entries_.size() - first;
  std::vector<SortKey> keys(n);
  for (size_t i = 0; i < n; ++i) keys[i] = MakeSortKey(entries_[first + i], order);
  // order_of[i] is the old place of the entry that goes to place i: sizes 30, 10, 20 sorted by
  // size give 1, 2, 0.
  std::vector<size_t> order_of(n);
  std::iota(order_of.begin(), order_of.end(), size_t{0});
  std::stable_sort(order_of.begin(), order_of.end(),
                   [&keys](size_t a, size_t b) { return CompareKeys(keys[a], keys[b]) < 0; });
  std::vector<ListEntry> entries(n);
  std::vector<std::string> items(n);
  for (size_t i = 0; i < n; ++i) {
    // The moves go through temporary vectors, since writing straight into entries_ could overwrite
    // an entry not yet moved. Texts travel along with their marks, so neither the rows nor the
    // total need rebuilding.
    entries[i] = std::move(entries_[first + order_of[i]]);
    items[i] = std::move(items_[first + order_of[i]]);
  }
  std::move(entries.begin(), entries.end(), entries_.begin() + static_cast<ptrdiff_t>(first));
  std::move(items.begin(), items.end(), items_.begin() + static_cast<ptrdiff_t>(first));
}

bool DirectoryList::ToggleMark(int number) {
  if (!IsFile(number)) return false;
  SetMark(number, !Entry(number).marked);
  return true;
}

void DirectoryList::SetMark(int number, bool marked) {
  if (!IsFile(number)) return;
  ListEntry& e = entries_[static_cast<size_t>(number)];
  // Without this return, marking a marked file again would add its size to the total twice.
  if (e.marked == marked) return;
  e.marked = marked;
  marked_total_ += marked ? CountedSize(e.size) : -CountedSize(e.size);
  ShowMark(number);
}

void DirectoryList::MarkAll() {
  for (int i = dirs_ + 1; i <= Count(); ++i) {
    entries_[static_cast<size_t>(i)].marked = true;
    ShowMark(i);
  }
  // The loop sets the flags without touching the total, so it is summed afresh here, whatever was
  // marked before.
  Recount();
}

void DirectoryList::ClearMarks() {
  for (int i = dirs_ + 1; i <= Count(); ++i) {
    entries_[static_cast<size_t>(i)].marked = false;
    ShowMark(i);
  }
  Recount();
}

void DirectoryList::Refresh(int number) {
  items_[static_cast<size_t>(number)] = EntryText(entries_[static_cast<size_t>(number)]);
}

void DirectoryList::ShowMark(int number) {
  // Needs a row already built by EntryText, as it writes to the last cell without checking the
  // length.
  std::string& text = items_[static_cast<size_t>(number)];
  text[kEntryWidth - 1] =
      entries_[static_cast<size_t>(number)].marked ? static_cast<char>(kCheckMark) : ' ';
}

void DirectoryList::Recount() {
  marked_total_ = 0;
  for (int i = dirs_ + 1; i <= Count(); ++i) {
    const ListEntry& e = entries_[static_cast<size_t>(i)];
    if (e.marked) marked_total_ += CountedSize(e.size);
  }
}

}  // namespace tnvx
