/*
 * Draws windows and message boxes and puts back what they covered. MessageBox saves its rows
 * before it draws, since a later save would hold the box itself; the saved cells return when its
 * CoveredRows member is destroyed. Clearing comes before the frame and the texts, which it would
 * otherwise wipe out.
 */
#include "ui/window.h"

namespace tnvx {

void DrawWindow(Screen& screen, int r1, int c1, int r2, int c2, std::string_view title) {
  screen.ClearRect(r1, c1, r2, c2, kTitle);
  screen.BoxFrame(r1, c1, r2, c2, 1, kText);
  if (!title.empty()) screen.PrintAt(title, r1, c1 + 2, kTitle);
}

void PaintShadow(Screen& screen, int r1, int c1, int r2, int c2) {
  constexpr int kShadowAttr = 8;
  // A box on rows 4-6 and columns 30-49 is shaded at columns 50-51 of rows 5-7 and columns 32-51
  // of row 7.
  screen.PaintRect(r1 + 1, c2 + 1, r2 + 1, c2 + 2, kShadowAttr);
  screen.PaintRect(r2 + 1, c1 + 2, r2 + 1, c2 + 2, kShadowAttr);
}

void DrawMessageBox(Screen& screen, const BoxLayout& box, std::span<const ScreenText> lines) {
  if (box.clear_attr != kNoClear) screen.ClearRect(box.r1, box.c1, box.r2, box.c2, box.clear_attr);
  screen.FrameOnPage(box.r1, box.c1, box.r2, box.c2, box.frame_style, box.frame_attr);
  if (box.shadow) PaintShadow(screen, box.r1, box.c1, box.r2, box.c2);
  DrawTexts(screen, lines);
  screen.ShowCursor(false);
}

void ShowMessageBox(Console& con, const BoxLayout& box, std::span<const ScreenText> lines) {
  DrawMessageBox(con, box, lines);
  con.GetKey();
}

CoveredRows::CoveredRows(Screen& screen, int r1, int r2)
    : CoveredRows(screen, r1, 1, r2, screen.Cols()) {}

CoveredRows::CoveredRows(Screen& screen, int r1, int c1, int r2, int c2)
    : screen_(screen),
      r1_(r1),
      c1_(c1),
      r2_(r2),
      c2_(c2),
      saved_(screen.SaveRect(r1, c1, r2, c2)) {}

void CoveredRows::Restore() {
  // After an explicit Restore the destructor's call does nothing, so whatever was drawn since then
  // stays.
  if (restored_) return;
  restored_ = true;
  PutBack();
}

void CoveredRows::PutBack() const {
  screen_.RestoreRect(r1_, c1_, r2_, c2_, saved_);
}

MessageBox::MessageBox(Console& con, const BoxLayout& box, std::span<const ScreenText> lines)
    : con_(con), rows_(con, box.r1, box.LastRow()) {
  DrawMessageBox(con, box, lines);
}

void ShowMessageBoxOver(Console& con, const BoxLayout& box, std::span<const ScreenText> lines) {
  MessageBox message(con, box, lines);
  message.WaitForKey();
}

}  // namespace tnvx
