#include "console/input_field.h"

#include <algorithm>
#include <utility>

#include "console/key_table.h"
#include "console/keys.h"

namespace tnvx {
namespace {

class FieldEditor {
 public:
  FieldEditor(Console& con, std::string& text, const Field& field, std::string* typed)
      : con_(con),
        text_(text),
        typed_(typed),
        max_(field.width),
        digits_only_(field.digits_only),
        capitals_(field.capitals),
        attr_(field.attr),
        row_(field.row),
        col_(field.col),
        original_(text) {
    const bool mono = con.Monochrome();
    overwrite_shape_ = mono ? std::pair{12, 13} : std::pair{6, 7};
    insert_shape_ = mono ? std::pair{0, 13} : std::pair{0, 7};
  }

  int Run() {
    std::string work = original_;
    for (;;) {
      // Start over (Alt-C comes back here with an empty text).
      exit_ = kInputAccepted;
      insert_ = false;  // the cursor shape follows once the field is drawn
      p_ = 1;
      n_ = static_cast<int>(work.size());
      if (n_ > max_) return kInputAccepted;
      work_ = work;
      work_.resize(max_, ' ');
      PlaceCursor();
      con_.PrintHere(work_, attr_);
      con_.ShowCursor(true);
      // A pre-filled field starts in insert mode; step (a) below turns it off
      // again while the cursor stands after the text.
      SetInsert(true);

      const Outcome outcome = Loop();
      if (outcome == Outcome::kClear) {
        work.clear();
        continue;
      }
      if (outcome == Outcome::kRestore) {
        work = original_;
        continue;
      }
      if (outcome == Outcome::kFunctionKey) return kInputAccepted;
      SetInsert(false);
      text_ = work_.substr(0, static_cast<size_t>(n_));
      con_.ShowCursor(false);
      return exit_;
    }
  }

 private:
  enum class Outcome { kFinish, kClear, kRestore, kFunctionKey };

  Outcome Loop() {
    for (;;) {
      if (n_ < p_ && insert_) SetInsert(false);
      if (p_ > max_) return Outcome::kFinish;
      PlaceCursor();
      const std::string key = con_.GetKey();
      if (IsExtKey(key)) {
        const int sc = ScanCode(key);
        switch (sc) {
          case scan::kShiftTab:
          case scan::kUp:
            exit_ = kInputBack;
            return Outcome::kFinish;
          case scan::kDown:
            exit_ = kInputAccepted;
            return Outcome::kFinish;
          case scan::kAltC:
            return Outcome::kClear;
          case scan::kAltR:
            return Outcome::kRestore;
          case scan::kHome:
            p_ = 1;
            continue;
          case scan::kEnd:
            p_ = n_ + 1;
            continue;
          case scan::kLeft:
            if (p_ > 1) {
              --p_;
              continue;
            }
            exit_ = kInputBack;
            return Outcome::kFinish;
          case scan::kRight:
            ++p_;
            continue;
          case scan::kIns:
            if (insert_)
              SetInsert(false);
            else if (p_ <= n_ && n_ < max_)
              SetInsert(true);
            continue;
          case scan::kDel:
            Delete();
            continue;
          case scan::kCtrlLeft:
            WordLeft();
            continue;
          case scan::kCtrlRight:
            WordRight();
            continue;
          case scan::kCtrlEnd:
            if (p_ <= n_) {
              for (int i = p_; i <= n_; ++i) work_[i - 1] = ' ';
              n_ = p_ - 1;
              Redraw(p_);
            }
            continue;
          default:
            break;
        }
        const std::string_view name = FieldKeyName(key);
        if (!name.empty()) {
          con_.key_name = std::string(name);
          if (typed_ != nullptr) *typed_ = work_.substr(0, static_cast<size_t>(n_));
          text_ = original_;
          exit_ = kInputAccepted;
          return Outcome::kFunctionKey;
        }
        continue;
      }
      if (key.size() != 1) {
        // A character the PC set lacks cannot be taken, and must not vanish unnoticed.
        if (IsNonPcChar(key)) con_.Beep();
        continue;
      }
      const auto ch = static_cast<unsigned char>(key[0]);
      switch (ch) {
        case 13:
        case 9:
          exit_ = kInputAccepted;
          return Outcome::kFinish;
        case 27:
          exit_ = kInputCancelled;
          return Outcome::kFinish;
        case 8:
          if (p_ > 1) {
            --p_;
            Delete();
          }
          continue;
        default:
          break;
      }
      // Every other control character is ignored, Ctrl-J (LF) included.
      if (ch < 32) continue;
      if (Type(ch)) return Outcome::kFinish;
    }
  }

  // Returns true when the input is finished.
  bool Type(unsigned char ch) {
    if (capitals_ && ch >= 'a' && ch <= 'z') ch = static_cast<unsigned char>(ch - 32);
    if (digits_only_ && (ch < '0' || ch > '9')) {
      con_.Beep();
      return false;
    }
    const int old = p_;
    ++p_;
    if (!insert_) {
      work_[old - 1] = static_cast<char>(ch);
      con_.Put(row_, col_ + old - 1, ch, attr_);
      n_ = std::max(n_, old);
      if (n_ == max_ && p_ > n_) {
        exit_ = kInputAccepted;
        return true;
      }
      return false;
    }
    // Insert within the fixed-length field: the last cell's character is lost.
    work_.insert(work_.begin() + (old - 1), static_cast<char>(ch));
    work_.resize(max_);
    Redraw(old);
    // Only an insertion that makes the text as long as the field ends the
    // input; in a field that was full already the edit goes on.
    if (n_ == max_) return false;
    ++n_;
    if (n_ == max_) {
      exit_ = kInputAccepted;
      return true;
    }
    return false;
  }

  void Delete() {
    if (p_ > n_) return;
    work_.erase(work_.begin() + (p_ - 1));
    work_.push_back(' ');
    --n_;
    Redraw(p_);
  }

  void WordLeft() {
    if (p_ == 1) return;
    int q = p_ - 1;
    while (q >= 1 && work_[q - 1] == ' ') --q;
    while (q >= 1 && work_[q - 1] != ' ') --q;
    p_ = q + 1;
  }

  void WordRight() {
    int q = p_;
    while (q <= n_ && work_[q - 1] != ' ') ++q;
    while (q <= n_ && work_[q - 1] == ' ') ++q;
    if (q <= n_) p_ = q;
  }

  void Redraw(int from) {
    for (int i = from; i <= max_; ++i)
      con_.Put(row_, col_ + i - 1, static_cast<unsigned char>(work_[i - 1]), attr_);
  }

  void PlaceCursor() { con_.Locate(row_, col_ + p_ - 1); }

  void SetInsert(bool on) {
    insert_ = on;
    const auto& shape = on ? insert_shape_ : overwrite_shape_;
    con_.CursorShape(shape.first, shape.second);
  }

  Console& con_;
  std::string& text_;
  std::string* const typed_;
  const int max_;
  const bool digits_only_;
  const bool capitals_;
  const int attr_;
  const int row_;
  const int col_;
  const std::string original_;
  std::pair<int, int> overwrite_shape_;
  std::pair<int, int> insert_shape_;
  std::string work_;
  int p_ = 1;
  int n_ = 0;
  bool insert_ = false;
  int exit_ = kInputAccepted;
};

}  // namespace

int InputField(Console& console, std::string& text, const Field& field, std::string* typed) {
  FieldEditor editor(console, text, field, typed);
  return editor.Run();
}

}  // namespace tnvx
