#include "console/edit_field.h"

#include <algorithm>
#include <utility>

#include "console/keys.h"
#include "files/text.h"

namespace tnvx {
namespace {

struct Shape {
  int start;
  int end;
};

// A shape this tall or taller means insert mode at the call.
constexpr int kInsertShapeSpan = 4;

class FieldEdit {
 public:
  FieldEdit(Console& con, std::string& text, const EditSpec& spec)
      : con_(con),
        text_(text),
        spec_(spec),
        width_(static_cast<int>(text.size())),
        original_(text) {
    const bool mono = con.Monochrome();
    overwrite_ = mono ? Shape{12, 13} : Shape{6, 7};
    insert_shape_ = mono ? Shape{6, 13} : Shape{3, 7};
  }

  EditResult Run() {
    const CursorState at_call = con_.cursor;
    SetInsert(at_call.end - at_call.start >= kInsertShapeSpan);
    con_.ShowCursor(true);
    Redraw(0);
    const int code = Loop();
    con_.PaintRect(spec_.row, spec_.col, spec_.row, spec_.col + width_ - 1, spec_.end_attr);
    con_.cursor.start = at_call.start;
    con_.cursor.end = at_call.end;
    con_.cursor.visible = at_call.visible;
    return {code, static_cast<int>(TrimRight(text_).size())};
  }

 private:
  int Loop() {
    for (;;) {
      con_.Locate(spec_.row, spec_.col + p_);
      const std::string key = con_.GetKey();
      if (IsExtKey(key)) {
        const int sc = ScanCode(key);
        switch (sc) {
          case scan::kLeft:
            if (p_ == 0) return -sc;
            --p_;
            break;
          case scan::kRight:
            if (p_ == width_ - 1) return -sc;
            ++p_;
            break;
          case scan::kHome:
            p_ = 0;
            break;
          case scan::kEnd:
            p_ = std::min(static_cast<int>(TrimRight(text_).size()), width_ - 1);
            break;
          case scan::kDel:
            DeleteAt(p_);
            break;
          case scan::kIns:
            SetInsert(!insert_);
            break;
          case scan::kAltC:
            text_.assign(static_cast<size_t>(width_), ' ');
            p_ = 0;
            Redraw(0);
            break;
          case scan::kAltR:
            text_ = original_;
            p_ = 0;
            Redraw(0);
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
        --p_;
        DeleteAt(p_);
        continue;
      }
      if (ch < 32) return ch;
      if (insert_) {
        text_.insert(text_.begin() + p_, static_cast<char>(ch));
        text_.pop_back();  // the last cell's character is lost
      } else {
        text_[static_cast<size_t>(p_)] = static_cast<char>(ch);
      }
      Redraw(p_);
      if (p_ == width_ - 1) return ch;
      ++p_;
    }
  }

  // The rest moves left one cell and a blank enters at the end.
  void DeleteAt(int at) {
    text_.erase(text_.begin() + at);
    text_.push_back(' ');
    Redraw(at);
  }

  void Redraw(int from) {
    for (int i = from; i < width_; ++i)
      con_.Put(spec_.row, spec_.col + i, static_cast<unsigned char>(text_[static_cast<size_t>(i)]),
               spec_.attr);
  }

  void SetInsert(bool on) {
    insert_ = on;
    const Shape& shape = on ? insert_shape_ : overwrite_;
    con_.CursorShape(shape.start, shape.end);
  }

  Console& con_;
  std::string& text_;
  const EditSpec spec_;
  const int width_;
  const std::string original_;
  Shape overwrite_{};
  Shape insert_shape_{};
  int p_ = 0;  // 0-based cell of the cursor
  bool insert_ = false;
};

}  // namespace

EditResult EditField(Console& console, std::string& text, const EditSpec& spec) {
  if (text.empty()) return {};
  return FieldEdit(console, text, spec).Run();
}

EditResult EditFieldUntil(Console& console, std::string& text, const EditSpec& spec,
                          std::initializer_list<int> codes) {
  for (;;) {
    const EditResult result = EditField(console, text, spec);
    if (text.empty() || std::find(codes.begin(), codes.end(), result.code) != codes.end())
      return result;
  }
}

}  // namespace tnvx
