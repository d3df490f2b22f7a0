/*
 * Feeds captured files to the capture engine as standard streams, passes its records through a
 * buffer to the file layer, and asks on screen which record types to keep. Reading fetches one
 * line at a time; writing collects bytes and hands them on when the buffer fills or is flushed.
 * Both sides hold on to the first failure's number, which has to be fetched before the object is
 * closed or reopened. During type entry a TypeChoiceState carries count, letters and loaded
 * defaults from question to question, and a count of 0 makes EnterTypeCount ask for one.
 */
#include "filters/filter_common.h"

#include <memory>

#include "console/input_field.h"
#include "console/layout.h"
#include "console/text.h"
#include "shell/help.h"
#include "shell/main_menu.h"
#include "shell/messages.h"

namespace tnvx {

// ---- streams -------------------------------------------------------------------

bool CaptureInput::Open(std::string_view name) {
  // Closing first drops what an earlier file left behind: its unread line, its error number and
  // the stream's end-of-file state, which would make reads of the new file fail at once.
  Close();
  buf_.reader = &reader_;
  return reader_.Open(name);
}

void CaptureInput::Close() {
  reader_.Close();
  // This also sets the error number back to 0, so ReadError() must be asked before Close().
  buf_.Reset();
  stream_.clear();
}

// The get area points straight into `line`, so its characters are valid until the next fetch. A
// line AB comes out as A, B, LF; an empty line is still one LF, so a successful read has a
// character to return.
CaptureInput::Buf::int_type CaptureInput::Buf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (!reader || !reader->IsOpen() || !reader->ReadLine(line)) {
    // 62 is the end of the input, anything else a failed read.
    if (reader && reader->IsOpen() && DosErrorNumber() != 62 && error == 0)
      error = FailureNumber(DosErrorNumber());
    return traits_type::eof();
  }
  line.push_back('\n');
  setg(line.data(), line.data(), line.data() + line.size());
  return traits_type::to_int_type(*gptr());
}

bool RecordOutput::Open(std::string_view name) {
  buf_.writer = &writer_;
  // An error left from the previous file would make Drain() refuse everything written to this one.
  buf_.error = 0;
  buf_.Reset();
  stream_.clear();
  return writer_.Open(name);
}

// The byte count is taken before Reset() moves the pointers back; the bytes stay in `data` and can
// still be written. The buffer is emptied even after a failure, so the first error number stands
// and later output is dropped.
bool RecordOutput::Buf::Drain() {
  const std::ptrdiff_t n = pptr() - pbase();
  Reset();
  if (error != 0) return false;
  if (n > 0 && !writer->Write(std::string_view(data.data(), static_cast<size_t>(n)))) {
    error = FailureNumber(DosErrorNumber());
    return false;
  }
  return true;
}

// Called when the 8192 bytes are full. Drain() has made room, so the character that did not fit
// can be stored without another check; an eof argument only asks for the draining.
RecordOutput::Buf::int_type RecordOutput::Buf::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int RecordOutput::WriteError() {
  // The last bytes may still be in the buffer, and a failure to write them shows only after this
  // flush.
  stream_.flush();
  return buf_.error;
}

bool RecordOutput::Commit() {
  if (int error = WriteError()) {
    writer_.Abandon();
    // Set after Abandon(), so a caller that asks DosErrorNumber() on false gets the number of the
    // failed write.
    SetDosError(error);
    return false;
  }
  return writer_.Commit();
}

void RecordOutput::Abandon() {
  buf_.Reset();
  writer_.Abandon();
}

// ---- screen --------------------------------------------------------------------

void DrawFilterScreen(App& app) {
  DrawScreenFrame(app);
  DrawMainMenu(app);
  app.con.FrameOnPage(5, 42, 20, 80, 1, kText);
}

// ---- chosen types ----------------------------------------------------------------

void LoadDefaultTypes(TypeChoiceState& state, const std::array<std::string, 5>& defaults) {
  state.types = defaults;
  // Searches from the top, so gaps below count too: L, empty, S, empty, empty gives 3.
  for (int k = 5; k >= 1; --k) {
    if (!defaults[k - 1].empty()) {
      state.count = k;
      return;
    }
  }
}

void DrawTypeWindow(App& app, std::string_view title) {
  Console& con = app.con;
  DrawWindow(con, 11, 1, 22, 80);
  // The upper window's side runs on down into this one.
  con.Put(11, 42, 217, kText);
  // Blanks columns 43 to 79 of the top edge just drawn, so the two windows open into each other;
  // it must follow DrawWindow.
  con.PrintAt(Spaces(37), 11, 43, kText);
  con.Put(11, 80, 179, kText);
  con.PrintAt(Spaces(38), 10, 2, kText);
  con.PrintAt(title, 11, 3, kTitle);
}

namespace {

// Edits an answer field at (row, col). A function key leaves the text as it
// was at the call, which may be a letter or count kept from an earlier run,
// so it must not be taken as the answer: it is ignored and the field read again.
int ReadAnswer(Console& con, std::string& text, int row, int col, bool digits_only) {
  for (;;) {
    // Only a key pressed here counts, not one left over from another screen.
    con.key_name.clear();
    con.Locate(row, col);
    const int code = InputField(con, text, 1, digits_only, false, kField);
    if (code == kInputCancelled || con.key_name.empty()) return code;
  }
}

// kTable draws the table and asks again, kWindow goes back to the count.
enum class QuestionOutcome { kTaken, kTable, kWindow };

QuestionOutcome AskDefaults(App& app, TypeChoiceState& state, const TypeEntryLayout& layout) {
  Console& con = app.con;
  for (int k = 1; k <= state.count; ++k) con.PrintAt(state.types[k - 1], 15 + k, 18, kText);
  con.PrintAt("Use default type configuration?", layout.question_row, 42, kCount);
  for (;;) {
    std::string answer;
    con.Locate(layout.question_row, 75);
    const int code = InputField(con, answer, 1, false, false, kField);
    if (code == kInputCancelled) {
      // Esc forgets the count but not the defaults, so the question returns once a new count is
      // given.
      state.count_field.clear();
      state.count = 0;
      return QuestionOutcome::kWindow;
    }
    if (con.key_name == "F1") {
      con.key_name.clear();
      ShowHelp(app, layout.help_topic);
      return QuestionOutcome::kTable;
    }
    con.key_name.clear();
    if (answer == "n" || answer == "N") {
      state.count = 0;
      // With the defaults dropped, EnterTypeCount asks for a count and then returns kAskTypes
      // instead of putting this question again.
      state.defaults_loaded = false;
      state.types = {};
      return QuestionOutcome::kWindow;
    }
    if (answer == "y" || answer == "Y") {
      for (int k = state.count + 1; k <= 5; ++k) state.types[k - 1] = kEmptyTypeSlot;
      return QuestionOutcome::kTaken;
    }
  }
}

}  // namespace

CountOutcome EnterTypeCount(App& app, TypeChoiceState& state, const TypeEntryLayout& layout) {
  Console& con = app.con;
  for (;;) {
    DrawTypeWindow(app, layout.window_title);
    con.PrintAt("How many types, 1 to 5?", 13, 4, kText);
    // A count from the defaults or an earlier run is shown, not asked for.
    if (state.count != 0) {
      con.PrintAt(NumberText(state.count), 13, 30, kText);
    } else {
      const int code = ReadAnswer(con, state.count_field, 13, 30, true);
      if (code == kInputCancelled) {
        state.count_field.clear();
        return CountOutcome::kCancelled;
      }
      const int64_t value = NumericValue(state.count_field);
      if (value < 1) {
        state.count_field.clear();
        continue;
      }
      if (value > 5) con.PrintAt("Only 1 to 5 types can be used.", 13, layout.too_many_col, kText);
      // An answer of 7 is taken as 5 and the entry goes on, with the note left on the screen.
      state.count = value > 5 ? 5 : static_cast<int>(value);
    }
    QuestionOutcome outcome = QuestionOutcome::kTable;
    while (outcome == QuestionOutcome::kTable) {
      layout.draw_table(app, state.count);
      if (!state.defaults_loaded) return CountOutcome::kAskTypes;
      outcome = AskDefaults(app, state, layout);
    }
    if (outcome == QuestionOutcome::kTaken) return CountOutcome::kDefaultsTaken;
  }
}

bool ReadTypeLetter(App& app, int row, std::string& type) {
  Console& con = app.con;
  for (;;) {
    if (ReadAnswer(con, type, row, 18, false) == kInputCancelled) return false;
    if (type.empty()) continue;
    if (type.size() != 1 || FindAnyNoCase(1, type, "LSMFK") == 0) {
      type.clear();
      continue;
    }
    type = ToUpper(type);
    con.PrintAt(Spaces(6), row, 18, kText);
    con.PrintAt(type, row, 18, kText);
    return true;
  }
}

void DrawSlotRunLabels(App& app) {
  Console& con = app.con;
  con.ClearRect(15, 42, 20, 79, kText);
  static constexpr std::array kLabels = {
      ScreenText{15, 43, kText, "Records"},
      ScreenText{15, 54, kText, "Processing:"},
      ScreenText{16, 57, kText, "line number"},
      ScreenText{17, 57, kText, "record number"},
  };
  DrawTexts(con, kLabels);
}

CaptureProgress SlotProgress(App& app) {
  // Shared so the callback stays cheap to copy; a count is written only when it changed.
  auto shown = std::make_shared<std::array<int64_t, 5>>();
  return [&app, shown](const CaptureCounters& c) {
    Console& con = app.con;
    // Bounded by both arrays, as the engine may report fewer or more slots than the five
    // remembered here. The remembered counts start at 0, so a slot stays blank until its first
    // record.
    for (size_t k = 0; k < c.per_slot.size() && k < shown->size(); ++k) {
      if (c.per_slot[k] != (*shown)[k]) {
        (*shown)[k] = c.per_slot[k];
        con.PrintAt(NumberText(c.per_slot[k]), 16 + static_cast<int>(k), 42, kText);
      }
    }
    con.PrintAt(NumberText(c.line_number), 16, 73, kText);
    con.PrintAt(NumberText(c.headers_recognised), 17, 73, kText);
    con.PresentSometimes();
  };
}

void ShowZeroRecordsBox(App& app, bool tune) {
  Console& con = app.con;
  // The box covers columns 10 to 71, but whole rows are saved and put back once it has been
  // answered.
  const std::vector<uint16_t> saved = con.SaveRect(13, 1, 21, 80);
  static constexpr std::array kLines = {
      ScreenText{14, 13, kCount, "Zero Records:  "},
      ScreenText{16, 13, kText, "The filter has not recognized any records of the types"},
      ScreenText{17, 13, kText, "you specified in the search file.  The zero-length"},
      ScreenText{18, 13, kText, "output file(s) will be deleted."},
      ScreenText{20, 13, kText, "Press any key to continue ..."},
  };
  if (tune) con.CompletionTune();
  ShowMessageBox(app, BoxSpec{13, 10, 21, 71, kTitle, kTitle}, kLines);
  con.RestoreRect(13, 1, 21, 80, saved);
}

}  // namespace tnvx
