#include "console/input_field.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "console/field_line.h"
#include "console/key_bindings.h"
#include "console/key_table.h"
#include "console/keys.h"

namespace tnvx {
namespace {

// What a key does in the field.
enum class Command {
  kAccept,       // finish, exit code 0
  kBack,         // finish, exit code 1
  kCancel,       // finish, exit code 2
  kRubOut,       // Backspace: left one cell, then as Del
  kLeft,         // in the first cell: finish, exit code 1
  kRight,        // past the field's end: finish, exit code 0
  kHome,         // the first cell
  kEnd,          // after the text
  kInsertMode,   // toggle insert mode
  kDelete,       // the character at the cursor
  kWordLeft,     // to the start of the previous word
  kWordRight,    // to the start of the next word
  kBlankToEnd,   // blank from the cursor to the end of the text
  kClear,        // empty the field and start over
  kRestore,      // the text of the call, and start over
  kFunctionKey,  // end the input with the key's name
};

struct Binding {
  std::string_view key;  // the key's name in the key table
  Command command;
  std::string_view name = {};  // kFunctionKey: the name the input ends with
};

// The field's keys. Every other extended key and control character is
// ignored; a printable character is typed.
constexpr Binding kBindings[] = {
    {"Enter", Command::kAccept},
    {"Tab", Command::kAccept},
    {"Down", Command::kAccept},
    {"Esc", Command::kCancel},
    {"ShiftTab", Command::kBack},
    {"Up", Command::kBack},
    {"BS", Command::kRubOut},
    {"Left", Command::kLeft},
    {"Right", Command::kRight},
    {"Home", Command::kHome},
    {"End", Command::kEnd},
    {"Ins", Command::kInsertMode},
    {"Del", Command::kDelete},
    {"CtrlLeft", Command::kWordLeft},
    {"CtrlRight", Command::kWordRight},
    {"CtrlEnd", Command::kBlankToEnd},
    {"AltC", Command::kClear},
    {"AltR", Command::kRestore},
    {"F1", Command::kFunctionKey, "F1"},
    {"CtrlF1", Command::kFunctionKey, "Ctrl-F1"},
    {"F2", Command::kFunctionKey, "F2"},
    {"F5", Command::kFunctionKey, "F5"},
    {"AltF5", Command::kFunctionKey, "Alt-F5"},
    {"F6", Command::kFunctionKey, "F6"},
    {"ShiftF6", Command::kFunctionKey, "Shft-F6"},
    {"F7", Command::kFunctionKey, "F7"},
    {"F9", Command::kFunctionKey, "F9"},
    {"ShiftF9", Command::kFunctionKey, "Shft-F9"},
    {"ShiftF10", Command::kFunctionKey, "Shft-F10"},
};

const Binding* BindingOf(std::string_view key) {
  const KeyInfo* info = FindKeyText(key);
  if (info == nullptr) return nullptr;
  return FindBinding<Binding>(kBindings, info->name);
}

// Colour display overwrite 6-7, insert 0-7; monochrome 12-13 and 0-13.
ModeShapes Shapes(bool monochrome) {
  return monochrome ? ModeShapes{{12, 13}, {0, 13}} : ModeShapes{{6, 7}, {0, 7}};
}

class FieldEditor {
 public:
  FieldEditor(Console& con, std::string& text, const Field& field)
      : con_(con),
        text_(text),
        field_(field),
        original_(text),
        line_(con, field.row, field.col, field.attr, work_, Shapes(con.Monochrome())) {}

  InputResult Run() {
    std::string start = original_;
    for (;;) {
      // Start over (Alt-C comes back here with an empty text).
      result_ = {};
      p_ = 1;
      n_ = static_cast<int>(start.size());
      if (n_ > field_.width) return result_;
      work_.assign(static_cast<size_t>(field_.width), ' ');
      line_.Fill(start);
      con_.ShowCursor(true);
      // A pre-filled field starts in insert mode; step (a) of the loop turns
      // it off again while the cursor stands after the text.
      line_.SetInsert(true);

      switch (Loop()) {
        case Outcome::kClear:
          start.clear();
          continue;
        case Outcome::kRestore:
          start = original_;
          continue;
        case Outcome::kFunctionKey:
          return std::move(result_);
        case Outcome::kFinish:
          break;
      }
      line_.SetInsert(false);
      text_ = work_.substr(0, static_cast<size_t>(n_));
      con_.ShowCursor(false);
      return std::move(result_);
    }
  }

 private:
  enum class Outcome { kFinish, kClear, kRestore, kFunctionKey };

  Outcome Loop() {
    for (;;) {
      if (n_ < p_ && line_.Insert()) line_.SetInsert(false);
      if (p_ > field_.width) return Outcome::kFinish;
      line_.Locate(p_ - 1);
      const std::string key = con_.GetKey();
      if (const Binding* binding = BindingOf(key)) {
        if (const std::optional<Outcome> outcome = Do(*binding)) return *outcome;
        continue;
      }
      if (IsExtKey(key)) continue;
      if (key.size() != 1) {
        // A character the PC set lacks cannot be taken, and must not vanish unnoticed.
        if (IsNonPcChar(key)) con_.Beep();
        continue;
      }
      const auto ch = static_cast<unsigned char>(key[0]);
      // Every other control character is ignored, Ctrl-J (LF) included.
      if (ch < 32) continue;
      if (Type(ch)) return Outcome::kFinish;
    }
  }

  // Carries out a bound key; an outcome when the input ends or starts over.
  std::optional<Outcome> Do(const Binding& binding) {
    switch (binding.command) {
      case Command::kAccept:
        result_.code = kInputAccepted;
        return Outcome::kFinish;
      case Command::kBack:
        result_.code = kInputBack;
        return Outcome::kFinish;
      case Command::kCancel:
        result_.code = kInputCancelled;
        return Outcome::kFinish;
      case Command::kRubOut:
        if (p_ > 1) {
          --p_;
          Delete();
        }
        break;
      case Command::kLeft:
        if (p_ == 1) {
          result_.code = kInputBack;
          return Outcome::kFinish;
        }
        --p_;
        break;
      case Command::kRight:
        ++p_;  // past the field's end the loop finishes
        break;
      case Command::kHome:
        p_ = 1;
        break;
      case Command::kEnd:
        p_ = n_ + 1;
        break;
      case Command::kInsertMode:
        if (line_.Insert())
          line_.SetInsert(false);
        else if (p_ <= n_ && n_ < field_.width)
          line_.SetInsert(true);
        break;
      case Command::kDelete:
        Delete();
        break;
      case Command::kWordLeft:
        WordLeft();
        break;
      case Command::kWordRight:
        WordRight();
        break;
      case Command::kBlankToEnd:
        if (p_ <= n_) {
          for (int i = p_; i <= n_; ++i) work_[static_cast<size_t>(i - 1)] = ' ';
          n_ = p_ - 1;
          line_.Redraw(p_ - 1);
        }
        break;
      case Command::kClear:
        return Outcome::kClear;
      case Command::kRestore:
        return Outcome::kRestore;
      case Command::kFunctionKey:
        result_.code = kInputAccepted;
        result_.key = binding.name;
        result_.typed = work_.substr(0, static_cast<size_t>(n_));
        text_ = original_;
        return Outcome::kFunctionKey;
    }
    return std::nullopt;
  }

  // Returns true when the input is finished.
  bool Type(unsigned char ch) {
    if (field_.capitals && ch >= 'a' && ch <= 'z') ch = static_cast<unsigned char>(ch - 32);
    if (field_.digits_only && (ch < '0' || ch > '9')) {
      con_.Beep();
      return false;
    }
    const int old = p_;
    ++p_;
    if (!line_.Insert()) {
      line_.Set(old - 1, static_cast<char>(ch));
      n_ = std::max(n_, old);
      if (n_ == field_.width && p_ > n_) {
        result_.code = kInputAccepted;
        return true;
      }
      return false;
    }
    line_.InsertAt(old - 1, static_cast<char>(ch));
    // Only an insertion that makes the text as long as the field ends the
    // input; in a field that was full already the edit goes on.
    if (n_ == field_.width) return false;
    ++n_;
    if (n_ == field_.width) {
      result_.code = kInputAccepted;
      return true;
    }
    return false;
  }

  void Delete() {
    if (p_ > n_) return;
    line_.DeleteAt(p_ - 1);
    --n_;
  }

  char Cell(int p) const { return work_[static_cast<size_t>(p - 1)]; }

  void WordLeft() {
    if (p_ == 1) return;
    int q = p_ - 1;
    while (q >= 1 && Cell(q) == ' ') --q;
    while (q >= 1 && Cell(q) != ' ') --q;
    p_ = q + 1;
  }

  void WordRight() {
    int q = p_;
    while (q <= n_ && Cell(q) != ' ') ++q;
    while (q <= n_ && Cell(q) == ' ') ++q;
    if (q <= n_) p_ = q;
  }

  Console& con_;
  std::string& text_;
  const Field field_;
  const std::string original_;
  std::string work_;  // the text padded with blanks to the field's width
  FieldLine line_;
  int p_ = 1;  // the cursor's cell, from 1
  int n_ = 0;  // the text's length; the cells after it are blank fill
  InputResult result_;
};

}  // namespace

InputResult InputField(Console& console, std::string& text, const Field& field) {
  return FieldEditor(console, text, field).Run();
}

std::string_view FunctionKeyName(std::string_view key) {
  const Binding* binding = BindingOf(key);
  return binding != nullptr && binding->command == Command::kFunctionKey ? binding->name
                                                                         : std::string_view{};
}

}  // namespace tnvx
