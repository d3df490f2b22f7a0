#include "records/export_engine.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "files/bytes.h"
#include "records/bibtex_engine.h"
#include "records/csl_json_engine.h"
#include "records/ris_engine.h"

namespace tnvx {

bool FormatNamed(std::string_view name, Format& format) {
  if (name == "ris") {
    format = Format::kRis;
  } else if (name == "bibtex") {
    format = Format::kBibtex;
  } else if (name == "csl-json") {
    format = Format::kCslJson;
  } else {
    return false;
  }
  return true;
}

std::string_view FormatExtension(Format format) {
  switch (format) {
    case Format::kRis:
      return ".RIS";
    case Format::kBibtex:
      return ".BIB";
    case Format::kCslJson:
      return ".JSON";
  }
  return {};
}

std::unique_ptr<RecordWriter> MakeRecordWriter(Format format, const FieldTable& table,
                                               ByteSink& out) {
  switch (format) {
    case Format::kRis:
      return std::make_unique<RisWriter>(table, out);
    case Format::kBibtex:
      return std::make_unique<BibtexWriter>(table, out);
    case Format::kCslJson:
      return std::make_unique<CslJsonWriter>(table, out);
  }
  return nullptr;
}

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

// Whole lines with their line ends, in room that only grows.
class Lines {
 public:
  Lines() = default;
  Lines(Lines&& other) noexcept { *this = std::move(other); }
  Lines& operator=(Lines&& other) noexcept {
    bytes_ = std::move(other.bytes_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
  }
  std::string_view View() const { return {bytes_.get(), size_}; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }
  void CutTo(size_t size) { size_ = size; }
  // Bytes of whole lines as they stand, their line ends with them.
  void AddBytes(const char* p, size_t n) {
    if (n == 0) return;
    if (capacity_ - size_ < n) Grow(n);
    std::memcpy(bytes_.get() + size_, p, n);
    size_ += n;
  }
  // A line handed out without its line end, CR LF after it.
  void Add(std::string_view line) {
    const size_t n = line.size() + 2;
    if (capacity_ - size_ < n) Grow(n);
    char* at = bytes_.get() + size_;
    if (!line.empty()) std::memcpy(at, line.data(), line.size());
    at[line.size()] = '\r';
    at[line.size() + 1] = '\n';
    size_ += n;
  }

 private:
  void Grow(size_t n) {
    const size_t capacity = std::max(2 * capacity_, std::max<size_t>(size_ + n, 64 * 1024));
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0, capacity_ = 0;
};

// The lines of whole records gathered for an entry writer, and the entries
// it wrote of them. On threads, the room for the lines is lent to a batch
// until its entries are written, the room for the entries from then until
// they are out: each batch on its way holds about one of the two.
struct Batch {
  struct Entry {
    size_t key = kNone;  // where the key goes in `out`, kNone for none
    size_t asked_at = 0, asked_size = 0;
    size_t end = 0;  // in `out`
  };
  Lines lines;                 // each record from its header line
  std::string out;             // the entries
  std::vector<Entry> entries;  // one a record
  std::string asked;           // the keys asked for
  size_t bytes = 0;            // of the lines
  bool written = false;

  void Clear() {
    lines.clear();
    out.clear();
    entries.clear();
    asked.clear();
    bytes = 0;
    written = false;
  }
};

// A ByteSink that appends to the batch being written.
class BatchSink final : public ByteSink {
 public:
  bool Write(std::string_view bytes) override {
    batch->out.append(bytes);
    return true;
  }
  int Error() const override { return 0; }
  Batch* batch = nullptr;
};

// An entry writer with its sink and where it tells its keys.
class EntryMaker final : public KeyPlaces {
 public:
  explicit EntryMaker(const RecordWriter& writer) : writer_(writer.EntryWriter(sink_, *this)) {}

  void Key(std::string_view asked, size_t held) override {
    Batch& b = *sink_.batch;
    Batch::Entry& e = b.entries.back();
    e.key = b.out.size() + held;
    e.asked_at = b.asked.size();
    e.asked_size = asked.size();
    b.asked.append(asked);
  }

  void Write(Batch& b) {
    sink_.batch = &b;
    // Lines as they were read, with no Ctrl-Z among them (the reading
    // stops there), so they are read again as they were.
    MemoryLineSource in(b.lines.View());
    ReadTaggedRecords(in, [&](const TaggedRecord& record) {
      b.entries.push_back({});
      writer_->Record(record);
      b.entries.back().end = b.out.size() + writer_->Held();
      return true;
    });
    writer_->Flush();
  }

 private:
  BatchSink sink_;
  std::unique_ptr<RecordWriter> writer_;
};

int Processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set);
}

// The records of a run, in batches written by entry writers on threads of
// their own and put into the output, in their order, by one more thread.
class Spread {
 public:
  Spread(RecordWriter& writer, const ExportSpread& spread)
      : writer_(writer),
        spread_(spread),
        workers_(spread.workers >= 0 ? spread.workers : std::clamp(Processors() - 1, 0, 6)) {}
  Spread(const Spread&) = delete;
  Spread& operator=(const Spread&) = delete;
  ~Spread() { Finish(); }

  // A record begins; false once the output failed.
  bool StartRecord() {
    if (failed_) return false;
    if (!gathered_) gathered_ = Fresh();
    if (gathered_->lines.size() >= Target()) {
      Submit();
      gathered_ = Fresh();
    }
    record_at_ = gathered_->lines.size();
    return !failed_;
  }
  void AddLine(std::string_view line) { gathered_->lines.Add(line); }
  void AddBytes(const char* p, const char* end) {
    gathered_->lines.AddBytes(p, static_cast<size_t>(end - p));
  }
  size_t RecordSize() const { return gathered_->lines.size() - record_at_; }
  // The lines of the record begun, taken out of the batch.
  void TakeRecord(std::string& lines) {
    lines.assign(gathered_->lines.View().substr(record_at_));
    gathered_->lines.CutTo(record_at_);
  }

  // Every batch gathered out; false once the output failed.
  bool Drain() {
    if (gathered_ && !gathered_->lines.empty()) {
      Submit();
    } else if (gathered_ && workers_ > 0) {
      std::lock_guard lock(mutex_);
      spare_lines_.push_back(std::move(gathered_->lines));
      spare_.push_back(std::move(gathered_));
    }
    gathered_.reset();
    if (!threads_.empty()) {
      std::unique_lock lock(mutex_);
      done_.wait(lock, [&] { return queue_.empty(); });
    }
    return !failed_;
  }

  // The entries put into the output so far.
  int64_t EntriesOut() const { return entries_out_.load(); }

  // Every record out, the threads ended; false once the output failed.
  bool Finish() {
    Drain();
    if (!threads_.empty()) {
      {
        std::lock_guard lock(mutex_);
        ending_ = true;
      }
      work_.notify_all();
      put_.notify_all();
      for (std::thread& t : threads_) t.join();
      threads_.clear();
    }
    return !failed_;
  }

 private:
  std::unique_ptr<Batch> Fresh() {
    std::unique_lock lock(mutex_);
    std::unique_ptr<Batch> b;
    if (spare_.empty()) {
      b = std::make_unique<Batch>();
    } else {
      b = std::move(spare_.back());
      spare_.pop_back();
      b->Clear();
    }
    if (workers_ > 0) {
      // Room for its lines: given back by a batch written, or a new one.
      room_.wait(lock, [&] { return !spare_lines_.empty() || lines_rooms_ < Rooms(); });
      if (spare_lines_.empty()) {
        ++lines_rooms_;
      } else {
        b->lines = std::move(spare_lines_.back());
        spare_lines_.pop_back();
      }
    }
    return b;
  }

  // The rooms of each kind: one for each writing thread, one for the
  // batch gathered or the one put out, one more waiting.
  size_t Rooms() const { return static_cast<size_t>(workers_) + 2; }

  // Batches start small and grow with the output, and the reading is only
  // so far ahead of it (at first a sixteenth of the output, then a few
  // batches), so that a failed write stops the run soon after it and memory
  // stays flat.
  size_t Target() const {
    return std::clamp(out_bytes_.load() / 32, std::min<size_t>(kFirst, spread_.batch_bytes),
                      spread_.batch_bytes);
  }

  void Submit() {
    std::unique_ptr<Batch> b = std::move(gathered_);
    if (workers_ == 0) {
      // All on this thread.
      if (!inline_) inline_ = std::make_unique<EntryMaker>(writer_);
      inline_->Write(*b);
      if (!failed_ && !Put(*b)) failed_ = true;
      out_bytes_ += b->lines.size();
      std::lock_guard lock(mutex_);
      spare_.push_back(std::move(b));
      return;
    }
    if (threads_.empty()) Start();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] {
      const size_t out = out_bytes_.load();
      return queue_.size() < 2 * static_cast<size_t>(workers_) + 2 &&
             (out >= kRamp || ahead_ < std::max(2 * kFirst, out / 16));
    });
    b->bytes = b->lines.size();
    ahead_ += b->bytes;
    queue_.push_back(std::move(b));
    ++submitted_;
    work_.notify_one();
  }

  void Start() {
    for (int k = 0; k < workers_; ++k) threads_.emplace_back([this] { Work(); });
    threads_.emplace_back([this] { PutOut(); });
  }

  void Work() {
    EntryMaker maker(writer_);
    std::unique_lock lock(mutex_);
    for (;;) {
      // The batches are claimed in their order, each with its room for
      // entries, so the first one out always has its room.
      work_.wait(lock, [&] {
        return (claimed_ < submitted_ && (!spare_outs_.empty() || out_rooms_ < Rooms())) || ending_;
      });
      if (claimed_ == submitted_) return;
      Batch& b = *queue_[claimed_ - done_count_];
      ++claimed_;
      if (spare_outs_.empty()) {
        ++out_rooms_;
      } else {
        b.out.swap(spare_outs_.back());
        spare_outs_.pop_back();
      }
      lock.unlock();
      maker.Write(b);
      lock.lock();
      b.lines.clear();
      spare_lines_.push_back(std::move(b.lines));
      room_.notify_one();
      b.written = true;
      put_.notify_one();
    }
  }

  void PutOut() {
    std::unique_lock lock(mutex_);
    for (;;) {
      put_.wait(lock, [&] { return (!queue_.empty() && queue_.front()->written) || ending_; });
      if (queue_.empty() || !queue_.front()->written) return;
      Batch& b = *queue_.front();
      lock.unlock();
      // After a failed write the rest is only taken away.
      if (!failed_ && !Put(b)) failed_ = true;
      lock.lock();
      ahead_ -= b.bytes;
      out_bytes_ += b.bytes;
      b.out.clear();
      spare_outs_.emplace_back().swap(b.out);
      work_.notify_one();
      spare_.push_back(std::move(queue_.front()));
      queue_.pop_front();
      ++done_count_;
      done_.notify_all();
    }
  }

  bool Put(const Batch& b) {
    const std::string_view out = b.out;
    size_t from = 0;
    for (const Batch::Entry& e : b.entries) {
      const bool ok =
          e.key == kNone
              ? writer_.PutEntry(out.substr(from, e.end - from), {}, {})
              : writer_.PutEntry(out.substr(from, e.key - from),
                                 std::string_view(b.asked).substr(e.asked_at, e.asked_size),
                                 out.substr(e.key, e.end - e.key));
      if (!ok) return false;
      ++entries_out_;
      from = e.end;
    }
    return true;
  }

  static constexpr size_t kFirst = 4096;
  static constexpr size_t kRamp = 256 * 1024;

  RecordWriter& writer_;
  const ExportSpread spread_;
  const int workers_;
  std::unique_ptr<Batch> gathered_;
  size_t record_at_ = 0;  // where the record begun starts in it
  std::unique_ptr<EntryMaker> inline_;
  std::vector<std::thread> threads_;
  std::atomic<bool> failed_ = false;
  std::atomic<int64_t> entries_out_ = 0;

  std::mutex mutex_;
  std::condition_variable work_;              // a batch to write, or the end
  std::condition_variable put_;               // a batch written, or the end
  std::condition_variable done_;              // a batch out
  std::condition_variable room_;              // room for lines given back
  std::deque<std::unique_ptr<Batch>> queue_;  // submitted, not yet out, in order
  std::vector<std::unique_ptr<Batch>> spare_;
  std::vector<Lines> spare_lines_;          // rooms for lines, given back
  std::vector<std::string> spare_outs_;     // rooms for entries, given back
  size_t lines_rooms_ = 0, out_rooms_ = 0;  // made
  size_t submitted_ = 0, claimed_ = 0, done_count_ = 0;
  size_t ahead_ = 0;                   // bytes of the batches not yet out
  std::atomic<size_t> out_bytes_ = 0;  // of the batches out
  bool ending_ = false;
};

}  // namespace

namespace {

// The records of a run as read: each begun at its header line and gathered
// for the entry writers as it stands, or, once it grows to `whole_bytes`,
// joined and written here a line at a time, its lines not copied.
class Gatherer {
 public:
  Gatherer(RecordWriter& writer, const ExportSpread& spread, ExportResult& result)
      : records_(writer, spread),
        whole_([&writer](const TaggedRecord& r) { return writer.Record(r); }),
        whole_bytes_(spread.whole_bytes),
        result_(result) {}

  bool stopped() const { return stopped_; }
  bool open() const { return open_; }
  bool direct() const { return direct_; }

  // A header line begins a record.
  void Header() {
    ++result_.rewrite.counters.record_count;
    if (direct_) stopped_ = !whole_.Finish();
    direct_ = false;
    open_ = true;
    stopped_ = stopped_ || !records_.StartRecord();
  }
  // Whether `more` bytes of the record begun make it one written whole.
  bool Grows(size_t more) const {
    return open_ && !direct_ && !stopped_ && records_.RecordSize() + more >= whole_bytes_;
  }
  // From now on the record begun is written whole: its lines gathered so
  // far first.
  void Whole() {
    std::string head;
    records_.TakeRecord(head);
    direct_ = true;
    stopped_ = !records_.Drain();
    MemoryLineSource lines(head);
    for (std::string_view l; !stopped_ && lines.Next(l);) stopped_ = !whole_.Line(l);
  }
  // A line of the record begun, as read.
  void Line(std::string_view line) {
    if (!open_ || stopped_) return;
    if (direct_) {
      stopped_ = !whole_.Line(line);
    } else {
      records_.AddLine(line);
    }
  }
  // A part of a line handed in parts (`ends` with its last): the record
  // begun is written whole from its first part on.
  void Part(std::string_view part, bool ends) {
    if (!open_ || stopped_) return;
    if (!direct_) Whole();
    if (!stopped_) stopped_ = !whole_.Part(part, ends);
  }
  // Bytes of whole lines of the record begun, as they stand.
  void Bytes(const char* p, const char* end) {
    if (open_ && !stopped_) records_.AddBytes(p, end);
  }
  // False once a write failed.
  bool Finish() {
    if (direct_ && !stopped_) stopped_ = !whole_.Finish();
    const bool out = records_.Finish() && !stopped_;
    // The records as the entry writers took them: a header line that a lone
    // LF cut is one once its lines are joined.
    result_.records = records_.EntriesOut() + whole_.records();
    return out;
  }

 private:
  Spread records_;
  TaggedRecordReader whole_;
  const size_t whole_bytes_;
  ExportResult& result_;
  bool open_ = false;     // a record was begun
  bool direct_ = false;   // the record begun is written whole
  bool stopped_ = false;  // a write failed
};

// Enough of a line's first bytes to tell a header line, however far the
// line goes: a CR or LF among them fails the test as the line's end does.
bool HeaderAt(const char* p, const char* end) {
  return IsRecordHeader(std::string_view(p, static_cast<size_t>(std::min<ptrdiff_t>(end - p, 32))));
}

// The first line start after a LF in [p, end) whose line is a header line,
// else end.
const char* NextHeader(const char* p, const char* end) {
  for (;;) {
    const char* lf = bytes::Find(p, end, "\nRecord");
    if (lf == end) return end;
    if (HeaderAt(lf + 1, end)) return lf + 1;
    p = lf + 1;
  }
}

// A block of whole lines (the last may lack its line end) through `g`: the
// bytes from header line to header line gathered at once, a record written
// whole a line at a time.
void GatherBlock(const char* p, const char* end, Gatherer& g, int64_t& lines) {
  // Each line start's header line is told to `g` once, as it is reached.
  if (p < end && HeaderAt(p, end)) g.Header();
  while (p < end && !g.stopped()) {
    if (g.direct()) {
      const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      const char* next = lf != nullptr ? lf + 1 : end;
      if (lf != nullptr && lf != p && lf[-1] == '\r') --lf;
      g.Line(std::string_view(p, static_cast<size_t>((lf != nullptr ? lf : end) - p)));
      ++lines;
      p = next;
      if (p < end && HeaderAt(p, end)) g.Header();
      continue;
    }
    const char* header = NextHeader(p, end);
    if (g.Grows(static_cast<size_t>(header - p))) {
      g.Whole();
      continue;
    }
    g.Bytes(p, header);
    lines += bytes::Count(p, header, '\n');
    if (header == end && end[-1] != '\n') ++lines;  // the last, without a line end
    p = header;
    if (p < end) g.Header();
  }
}

}  // namespace

// A line is cut into parts past this many bytes at least: its first part
// tells a header line, and a record of a few long lines is not cut up.
constexpr size_t kLeastPart = 64 * 1024;

ExportResult ExportRecords(LineSource& source, RecordWriter& writer,
                           const RewriteProgress& progress, const ExportSpread& spread) {
  ExportResult result;
  RewriteCounters& counters = result.rewrite.counters;
  Gatherer g(writer, spread, result);
  int read_error = 0;
  if (source.ReadsBlocks()) {
    // A block at a time, as the line rule reads it: a Ctrl-Z ends the input.
    // A line longer than a record written whole comes in parts, so that it
    // is held once, joined into its field, and not by the reader as well.
    LineBlock block;
    bool in_line = false;  // a line handed in parts runs on into the next block
    for (bool ended = false; !ended && !g.stopped() &&
                             source.NextPiece(block, std::max(spread.whole_bytes, kLeastPart));) {
      const char* begin = block.begin;
      const char* end = block.end;
      if (const void* z = std::memchr(begin, line_rule::kCtrlZ, static_cast<size_t>(end - begin))) {
        end = static_cast<const char*>(z);
        ended = true;
      }
      if (block.cut && !ended) {
        // No LF in it: a part of a line that goes on.
        if (!in_line && HeaderAt(begin, end)) g.Header();
        in_line = true;
        g.Part(std::string_view(begin, static_cast<size_t>(end - begin)), false);
      } else if (in_line) {
        // The rest of the line, up to its line end (the end of the input
        // or a Ctrl-Z).
        const char* lf =
            static_cast<const char*>(std::memchr(begin, '\n', static_cast<size_t>(end - begin)));
        const char* next = lf != nullptr ? lf + 1 : end;
        if (lf != nullptr && lf != begin && lf[-1] == '\r') --lf;
        g.Part(std::string_view(begin, static_cast<size_t>((lf != nullptr ? lf : end) - begin)),
               true);
        ++counters.line_number;
        in_line = false;
        begin = next;
      }
      if (!in_line) GatherBlock(begin, end, g, counters.line_number);
      if (progress) progress(counters);
      ended = ended || block.last;
    }
    read_error = source.Error();
  } else {
    LineScanner in(source);
    std::string_view line;
    while (!g.stopped() && in.Next(line)) {
      ++counters.line_number;
      if (IsRecordHeader(line)) g.Header();
      if (g.Grows(line.size() + 2)) g.Whole();
      g.Line(line);
      ReportProgress(progress, counters);
    }
    read_error = in.Error();
    if (progress) progress(counters);
  }
  const bool out = g.Finish();
  if (!g.stopped()) result.rewrite.read_error = read_error;
  if (!out || writer.Error() != 0) result.rewrite.write_error = FailureNumber(writer.Error());
  return result;
}

}  // namespace tnvx
