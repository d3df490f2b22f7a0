/*
 * Edits a fixed-width field in place, one key at a time, until a key ends the edit. EditField
 * makes a single run through FieldEdit, whose loop tracks the cursor cell and leaves changes to
 * FieldLine, which writes straight into the caller's string. EditFieldUntil repeats such runs
 * until an accepted code comes back.
 */
#include "console/edit_field.h"

#include <algorithm>

#include "console/field_line.h"
#include "console/keys.h"
#include "files/text.h"

namespace tnvx {
namespace {

// A shape this tall or taller means insert mode at the call.
constexpr int kInsertShapeSpan = 4;

// Overwrite 6-7 and insert 3-7; on a monochrome display 12-13 and 6-13.
ModeShapes Shapes(bool monochrome) {
  return monochrome ? ModeShapes{{12, 13}, {6, 13}} : ModeShapes{{6, 7}, {3, 7}};
}

class FieldEdit {
 public:
  FieldEdit(Console& con, std::string& text, const EditLayout& layout)
      : con_(con),
        layout_(layout),
        original_(text),
        line_(con, layout.row, layout.col, layout.attr, text, Shapes(con.Monochrome())) {}

  EditResult Run() {
    // Saved before SetInsert reshapes the cursor. The saved height also picks the mode: 3-7 gives
    // a difference of 4, so insert; 6-7 gives 1, so overwrite.
    const CursorState at_call = con_.cursor;
    line_.SetInsert(at_call.end - at_call.start >= kInsertShapeSpan);
    con_.ShowCursor(true);
    line_.Redraw();
    const int code = Loop();
    con_.PaintRect(layout_.row, layout_.col, layout_.row, layout_.col + Width() - 1,
                   layout_.end_attr);
    con_.cursor.start = at_call.start;
    con_.cursor.end = at_call.end;
    con_.cursor.visible = at_call.visible;
    return {code, static_cast<int>(TrimRight(line_.Cells()).size())};
  }

 private:
  int Width() const { return line_.Width(); }

  int Loop() {
    for (;;) {
      line_.Locate(p_);
      const std::string key = con_.GetKey();
      if (IsExtKey(key)) {
        const int sc = ScanCode(key);
        switch (sc) {
          case scan::kLeft:
            // Negated, so that an extended key cannot be mistaken for a character code.
            if (p_ == 0) return -sc;
            --p_;
            break;
          case scan::kRight:
            if (p_ == Width() - 1) return -sc;
            ++p_;
            break;
          case scan::kHome:
            p_ = 0;
            break;
          case scan::kEnd:
            // One past the last nonblank, but kept inside the field: with 10 cells, "abc" gives 3
            // and a full text gives 9.
            p_ = std::min(static_cast<int>(TrimRight(line_.Cells()).size()), Width() - 1);
            break;
          case scan::kDel:
            line_.DeleteAt(p_);
            break;
          case scan::kIns:
            line_.SetInsert(!line_.Insert());
            break;
          case scan::kAltC:
            line_.Fill({});
            p_ = 0;
            break;
          case scan::kAltR:
            line_.Fill(original_);
            p_ = 0;
            break;
          default:
            return -sc;
        }
        continue;
      }
      if (key.size() != 1) {
        // A character the PC set lacks cannot be taken, and must not vanish unnoticed.
        if (IsNonPcChar(key)) con_.Beep();
        continue;
      }
      const auto ch = static_cast<unsigned char>(key[0]);
      if (ch == 8) {
        if (p_ == 0) return ch;
        // Step back first, then delete there: in "abc" with the cursor on cell 2, the b goes and
        // "ac " remains.
        --p_;
        line_.DeleteAt(p_);
        continue;
      }
      if (ch < 32) return ch;
      if (line_.Insert())
        line_.InsertAt(p_, static_cast<char>(ch));
      else
        line_.Set(p_, static_cast<char>(ch));
      // The character is already stored when the last cell ends the edit, so the caller gets both
      // the changed text and the code.
      if (p_ == Width() - 1) return ch;
      ++p_;
    }
  }

  Console& con_;
  const EditLayout layout_;
  const std::string original_;
  FieldLine line_;
  int p_ = 0;  // 0-based cell of the cursor
};

}  // namespace

EditResult EditField(Console& console, std::string& text, const EditLayout& layout) {
  if (text.empty()) return {};
  return FieldEdit(console, text, layout).Run();
}

EditResult EditFieldUntil(Console& console, std::string& text, const EditLayout& layout,
                          std::initializer_list<int> codes) {
  for (;;) {
    const EditResult result = EditField(console, text, layout);
    // An empty text gives code 0 every time, so without this test the loop might never end.
    if (text.empty() || std::find(codes.begin(), codes.end(), result.code) != codes.end())
      return result;
  }
}

}  // namespace tnvx
