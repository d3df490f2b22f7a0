// What the three filter screens share: the streams the capture engine reads
// and writes through the file layer, the window, and the type entry of the
// two filters that take chosen types.
#pragma once

#include <array>
#include <functional>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "console/files.h"
#include "filters/capture_engine.h"
#include "shell/app.h"
#include "shell/file_prompt.h"

namespace tnvx {

// ---- streams over the file layer ------------------------------------------------

// An input stream over a LineReader, so the fault hook and the error numbers
// apply to the captured file as to every other file. Every line comes out
// with a LF; the reader has already taken CR LF, lone LF and Ctrl-Z.
class CaptureInput {
 public:
  bool Open(std::string_view name);  // false + error number
  bool IsOpen() const { return reader_.IsOpen(); }
  void Close();
  std::istream& stream() { return stream_; }
  // Error number of a failed read, 0 when the input was read to its end.
  int ReadError() const { return buf_.error; }

 private:
  struct Buf : std::streambuf {
    LineReader* reader = nullptr;
    std::string line;
    int error = 0;
    void Reset() {
      line.clear();
      setg(nullptr, nullptr, nullptr);
      error = 0;
    }
    int_type underflow() override;
  };
  LineReader reader_;
  Buf buf_;
  std::istream stream_{&buf_};
};

// An output stream over a SafeWriter: nothing reaches the name until Commit.
class RecordOutput {
 public:
  RecordOutput() = default;
  RecordOutput(const RecordOutput&) = delete;
  RecordOutput& operator=(const RecordOutput&) = delete;
  bool Open(std::string_view name);  // false + error number
  std::ostream& stream() { return stream_; }
  // Error number of a failed write so far, 0 when none.
  int WriteError();
  // Flushes and renames over the name; false + error number.
  bool Commit();
  void Abandon();
  // The name as written on disk.
  const std::string& Name() const { return writer_.Name(); }

 private:
  struct Buf : std::streambuf {
    SafeWriter* writer = nullptr;
    std::array<char, 8192> data{};
    int error = 0;
    Buf() { Reset(); }
    void Reset() { setp(data.data(), data.data() + data.size()); }
    bool Drain();
    int_type overflow(int_type c) override;
    int sync() override { return Drain() ? 0 : -1; }
  };
  SafeWriter writer_;
  Buf buf_;
  std::ostream stream_{&buf_};
};

// The error number to show for a failure whose number was lost.
inline int FailureNumber(int number) {
  return number != 0 ? number : 127;
}

// ---- screen --------------------------------------------------------------------

// Frame, main menu and the operation's window (rows 5-20, columns 42-80).
void DrawFilterScreen(App& app);

inline constexpr FilePromptSpec FilterPrompt(int help_topic, int context) {
  FilePromptSpec spec;
  spec.title = " Filter Captured Search Files ";
  spec.label = "File to filter:";
  spec.help_topic = help_topic;
  spec.context = context;
  return spec;
}

// ---- chosen types ----------------------------------------------------------------

struct TypeChoiceState {
  int count = 0;  // number of types; 0 until given
  std::string count_field;
  std::array<std::string, 5> types;
  bool defaults_loaded = false;
};

// Takes the configuration's default types: count := highest non-empty
// position (kept when all are empty).
void LoadDefaultTypes(TypeChoiceState& state, const std::array<std::string, 5>& defaults);

// Rows 11-22 cleared and framed, joined to the window above, titled.
void DrawTypeWindow(App& app, std::string_view title);

struct TypeEntryLayout {
  std::string_view window_title;
  int too_many_col;  // column of "Only 1 to 5 types can be used."
  int question_row;  // row of "Use default type configuration?"
  int help_topic;    // help at the question
  // Draws the type table for `count` types.
  std::function<void(App&, int count)> draw_table;
};

enum class CountOutcome {
  kDefaultsTaken,  // the defaults were accepted
  kAskTypes,       // the types are to be asked
  kCancelled,      // Esc at the count: redraw the whole screen
};

// The type window, the count and, with defaults loaded, the defaults question.
CountOutcome EnterTypeCount(App& app, TypeChoiceState& state, const TypeEntryLayout& layout);

// Reads one type letter at (row, 18) until it is one of L S M F K (either
// case); shows it upper-cased. False on Esc.
bool ReadTypeLetter(App& app, int row, std::string& type);

// Step labels of a run with chosen types, and its progress: each slot's
// count at (15 + k, 42) when it changes, the line number at (16, 73) and the
// headers recognised at (17, 73).
void DrawSlotRunLabels(App& app);
CaptureProgress SlotProgress(App& app);

// The box of a run that saved no record of the chosen types (rows 13-21);
// `tune` sounds the completion tune before the key is awaited.
void ShowZeroRecordsBox(App& app, bool tune);

}  // namespace tnvx
