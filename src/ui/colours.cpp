/*
 * Picks the pick list's attributes: 11 with a 113 bar in colour, 112 with a 15 bar otherwise;
 * entries not set here stay 0.
 */
#include "ui/colours.h"

namespace tnvx {

ColourSet BuildColourSet(int display_kind, bool force_monochrome) {
  ColourSet colours{};
  colours[0] = display_kind;
  const int kind = display_kind;
  const bool colour = !force_monochrome && (kind == 3 || kind == 5 || kind == 6 || kind == 7 ||
                                            kind == 8 || kind == 9 || kind == 11);
  colours[2] = colour ? 11 : 112;
  colours[3] = colour ? 11 : 112;
  colours[5] = colour ? 113 : 15;
  return colours;
}

}  // namespace tnvx
