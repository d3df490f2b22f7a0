/*
 * Keeps the field's string and its screen cells in step: each edit changes the caller's string,
 * then draws the cells it touched. Insert and delete leave the length unchanged.
 */
#include "console/field_line.h"

namespace tnvx {

void FieldLine::Redraw(int from) {
  for (int i = from; i < Width(); ++i)
    screen_.Put(row_, col_ + i, static_cast<unsigned char>(cells_[static_cast<size_t>(i)]), attr_);
}

void FieldLine::Set(int at, char ch) {
  cells_[static_cast<size_t>(at)] = ch;
  screen_.Put(row_, col_ + at, static_cast<unsigned char>(ch), attr_);
}

void FieldLine::InsertAt(int at, char ch) {
  cells_.insert(cells_.begin() + at, ch);
  cells_.pop_back();
  Redraw(at);
}

void FieldLine::DeleteAt(int at) {
  cells_.erase(cells_.begin() + at);
  cells_.push_back(' ');
  Redraw(at);
}

void FieldLine::Fill(const std::string& text) {
  // Taken before the assignment, which changes the size; the resize then cuts or pads the new text
  // to it.
  const size_t width = cells_.size();
  cells_ = text;
  cells_.resize(width, ' ');
  Redraw();
}

void FieldLine::SetInsert(bool on) {
  insert_ = on;
  const CursorShape& shape = on ? shapes_.insert : shapes_.overwrite;
  screen_.CursorShape(shape.start, shape.end);
}

}  // namespace tnvx
