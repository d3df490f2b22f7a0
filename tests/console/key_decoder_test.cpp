/*
 * Checks that the bytes fed to a KeyDecoder come out as the expected events, in order. Two tables,
 * one of keys and one of mouse reports, go through Decode, which gives each case a fresh decoder,
 * feeds its chunks, flushes, and returns the events as strings made by Texts. Where a case is cut
 * into chunks matters: a cut inside a sequence tests the bytes held over between Feed calls, and
 * input that ends inside one tests what Flush makes of the rest. The last two tests drive a
 * decoder by hand, to look at it between calls and to add sequences.
 */
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"

namespace tnvx {
namespace {

using Keys = std::vector<std::string>;

// Keys as their key texts, other events in script notation.
Keys Texts(const std::vector<Event>& events) {
  Keys keys;
  // A typed key keeps its raw text, so a table row can expect "\x82" or an ExtKey string byte for
  // byte, while a mouse event becomes readable text such as "{Press 5 12}".
  for (const Event& e : events) keys.push_back(e.IsKey() ? e.key : DescribeEvent(e));
  return keys;
}

// Feeds each chunk in turn, then flushes as the escape timeout would.
Keys Decode(const std::vector<std::string>& chunks) {
  KeyDecoder decoder;
  Keys keys;
  for (const std::string& chunk : chunks)
    for (std::string& k : Texts(decoder.Feed(chunk))) keys.push_back(std::move(k));
  for (std::string& k : Texts(decoder.Flush())) keys.push_back(std::move(k));
  // Checked for every case, cut-short ones included: after a flush no byte may be left to join the
  // next input. A failure here doesn't name the case by itself.
  EXPECT_FALSE(decoder.Pending());
  return keys;
}

// The borders between chunks are part of the input, so joining two of them makes a different test.
// An empty expected list means that the bytes must produce no event at all; the text in what is
// printed when a case fails.
struct Case {
  const char* what;
  std::vector<std::string> chunks;
  Keys expected;
};

// The cases that end early show that the flush depends on what is held: ESC [ becomes Esc and "[",
// ESC O becomes the single key ExtKey(24), but ESC [1;5 is dropped whole. A doubled ESC depends on
// what follows: before x the first is a key of its own and the second joins the letter, giving
// kEscKey and ExtKey(45), while before [15~ both belong to one key, kAltF5.
TEST(KeyDecoderTest, DecodesTable) {
  // Some literals are broken in two because a \x escape takes in every hex digit after it: "\x1bc"
  // would be one escape with the value 0x1bc, so the c has to start a new literal. Keep such
  // breaks when adding rows whose next character is 0-9, a-f or A-F.
  const std::vector<Case> cases = {
      {"plain text", {"aZ9 "}, {"a", "Z", "9", " "}},
      {"backspace DEL and BS", {"\x7f\b"}, {kBackspaceKey, kBackspaceKey}},
      {"enter is CR; LF (Ctrl-J) is a control character", {"\r\n"}, {kEnterKey, "\n"}},
      {"tab and other controls", {"\t\x03\x1a"}, {kTabKey, "\x03", "\x1a"}},
      {"arrows normal and application",
       {"\x1b[A\x1bOB\x1b[C\x1bOD"},
       {ExtKey(scan::kUp), ExtKey(scan::kDown), ExtKey(scan::kRight), ExtKey(scan::kLeft)}},
      {"home variants",
       {"\x1b[H\x1bOH\x1b[1~\x1b[7~"},
       {ExtKey(scan::kHome), ExtKey(scan::kHome), ExtKey(scan::kHome), ExtKey(scan::kHome)}},
      {"end variants",
       {"\x1b[F\x1bOF\x1b[4~\x1b[8~"},
       {ExtKey(scan::kEnd), ExtKey(scan::kEnd), ExtKey(scan::kEnd), ExtKey(scan::kEnd)}},
      {"ins del pgup pgdn",
       {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"},
       {ExtKey(scan::kIns), ExtKey(scan::kDel), ExtKey(scan::kPgUp), ExtKey(scan::kPgDn)}},
      {"F1-F4 xterm, vt220, linux",
       {"\x1bOP\x1b[12~\x1b[[C\x1bOS"},
       {ExtKey(scan::kF1), ExtKey(scan::kF2), ExtKey(scan::kF3), ExtKey(scan::kF4)}},
      {"F5-F10",
       {"\x1b[15~\x1b[[E\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"},
       {ExtKey(scan::kF5), ExtKey(scan::kF5), ExtKey(scan::kF6), ExtKey(scan::kF7),
        ExtKey(scan::kF8), ExtKey(scan::kF9), ExtKey(scan::kF10)}},
      {"shift-tab xterm and linux", {"\x1b[Z\x1b\t"}, {ExtKey(15), ExtKey(15)}},
      {"modified function keys",
       {"\x1b[1;5P\x1b[1;5S\x1b[17;2~\x1b[20;2~\x1b[21;2~\x1b[15;3~\x1b[21;3~"},
       {ExtKey(scan::kCtrlF1), ExtKey(scan::kCtrlF4), ExtKey(scan::kShiftF6),
        ExtKey(scan::kShiftF9), ExtKey(scan::kShiftF10), ExtKey(scan::kAltF5),
        ExtKey(scan::kAltF10)}},
      {"shifted F1 is not F1", {"\x1b[1;2P\x1bO2P"}, {ExtKey(84), ExtKey(84)}},
      {"modified cursor keys",
       {"\x1b[1;5D\x1b[1;5C\x1b[1;5F\x1b[6;5~\x1b[5;5~"},
       {ExtKey(scan::kCtrlLeft), ExtKey(scan::kCtrlRight), ExtKey(scan::kCtrlEnd),
        ExtKey(scan::kCtrlPgDn), ExtKey(scan::kCtrlPgUp)}},
      {"shifted cursor key is the plain key", {"\x1b[1;2D\x1b[a"}, {ExtKey(75), ExtKey(72)}},
      {"linux console shifted function keys",
       {"\x1b[29~\x1b[33~\x1b[34~"},
       {ExtKey(scan::kShiftF6), ExtKey(scan::kShiftF9), ExtKey(scan::kShiftF10)}},
      {"rxvt ctrl and alt keys",
       {"\x1b[11^\x1b\x1b[15~\x1bOd\x1b[8^"},
       {ExtKey(scan::kCtrlF1), ExtKey(scan::kAltF5), ExtKey(scan::kCtrlLeft),
        ExtKey(scan::kCtrlEnd)}},
      {"alt letters either case",
       {"\x1b"
        "c\x1bR\x1bs\x1b"
        "f\x1bK\x1bM"},
       {ExtKey(scan::kAltC), ExtKey(scan::kAltR), ExtKey(scan::kAltS), ExtKey(scan::kAltF),
        ExtKey(scan::kAltK), ExtKey(scan::kAltM)}},
      {"alt q and z rows",
       {"\x1bq\x1bp\x1b"
        "a\x1bl\x1bz"},
       {ExtKey(16), ExtKey(25), ExtKey(30), ExtKey(38), ExtKey(44)}},
      {"alt O alone after timeout", {"\x1bO"}, {ExtKey(24)}},
      {"esc then '[' after timeout", {"\x1b["}, {kEscKey, "["}},
      {"lone esc after timeout", {"\x1b"}, {kEscKey}},
      {"esc esc", {"\x1b\x1b"}, {kEscKey, kEscKey}},
      {"esc esc then letter", {"\x1b\x1bx"}, {kEscKey, ExtKey(45)}},
      {"esc then space", {"\x1b "}, {kEscKey, " "}},
      {"esc and a cursor key within the delay is alt", {"\x1b", "\x1b[A"}, {ExtKey(152)}},
      {"split CSI", {"\x1b[1;", "5P"}, {ExtKey(scan::kCtrlF1)}},
      {"split after esc", {"\x1b", "OP"}, {ExtKey(scan::kF1)}},
      {"split byte by byte", {"\x1b", "[", "1", "5", ";", "3", "~", "x"}, {ExtKey(108), "x"}},
      {"unknown CSI swallowed", {"\x1b[99;7~a"}, {"a"}},
      {"unknown CSI with intermediate swallowed", {"\x1b[2 qb"}, {"b"}},
      {"unknown SS3 swallowed", {"\x1bOxc"}, {"c"}},
      {"unknown linux form swallowed", {"\x1b[[Zd"}, {"d"}},
      {"ctrl-shift F1 has no code: swallowed", {"\x1b[1;6Pe"}, {"e"}},
      {"cut-short sequence dropped at timeout", {"\x1b[1;5"}, {}},
      {"broken sequence keeps the next key", {"\x1b[1\r"}, {kEnterKey}},
      {"utf-8 in the PC set", {"\xc3\xa9\xe2\x94\x80\xc3\x9f"}, {"\x82", "\xc4", "\xe1"}},
      {"utf-8 split", {"\xc3", "\xa9"}, {"\x82"}},
      {"utf-8 outside the PC set stays its bytes, for the fields to ring",
       {"\xe2\x82\xac"
        "a\xf0\x9f\x98\x80",
        "\xe6\x97", "\xa5"},
       {"\xe2\x82\xac", "a", "\xf0\x9f\x98\x80", "\xe6\x97\xa5"}},
      {"invalid utf-8 dropped",
       {"\xa9"
        "b\xc3"
        "c"},
       {"b", "c"}},
      {"partial utf-8 at timeout dropped", {"\xe2\x94"}, {}},
  };
  // Many rows for swallowed input end in an ordinary letter, such as the a after ESC [99;7~. It
  // must come out alone, which proves that the decoder dropped exactly the sequence and neither
  // stopped early nor ate the next key.
  for (const Case& c : cases) EXPECT_EQ(Decode(c.chunks), c.expected) << c.what;
}

// Mouse reports come out in script notation (see keys.h).
TEST(KeyDecoderTest, DecodesMouseReports) {
  // Reports give the column first, script notation the row: <0;12;5M is {Press 5 12}. In the
  // button number 4 is Shift, 8 Alt, 16 Ctrl and 32 motion, so 18 is Ctrl with the right button
  // (16 + 2) and 34 a right drag (32 + 2). The x10 form sends each number as one byte with 32
  // added: in "\x1b[M +%" the space is button 0, "+" (43) column 11 and "%" (37) row 5.
  const std::vector<Case> cases = {
      {"sgr left press and release",
       {"\x1b[<0;12;5M\x1b[<0;12;5m"},
       {"{Press 5 12}", "{Release 5 12}"}},
      {"sgr middle and right",
       {"\x1b[<1;1;1M\x1b[<2;80;25m"},
       {"{MiddlePress 1 1}", "{RightRelease 25 80}"}},
      {"sgr drag with the left and the right button",
       {"\x1b[<32;13;5M\x1b[<34;3;4M"},
       {"{Drag 5 13}", "{RightDrag 4 3}"}},
      {"sgr motion without a button", {"\x1b[<35;7;8M"}, {"{Move 8 7}"}},
      {"sgr wheel", {"\x1b[<64;3;7M\x1b[<65;3;7M"}, {"{WheelUp 7 3}", "{WheelDown 7 3}"}},
      {"sgr modifiers",
       {"\x1b[<4;2;2M\x1b[<8;2;2M\x1b[<18;2;2M"},
       {"{ShiftPress 2 2}", "{AltPress 2 2}", "{CtrlRightPress 2 2}"}},
      {"sgr beyond column 223", {"\x1b[<0;300;60M"}, {"{Press 60 300}"}},
      {"sgr split anywhere", {"\x1b[", "<0;1", "2;", "5", "M", "x"}, {"{Press 5 12}", "x"}},
      {"sideways wheel and extra buttons skipped", {"\x1b[<66;1;1M\x1b[<128;1;1Ma"}, {"a"}},
      {"sgr report with a missing number skipped", {"\x1b[<0;5M\x1b[<;;M\x1b[<0;0;1Mb"}, {"b"}},
      {"sgr report cut short dropped at timeout", {"\x1b[<0;12"}, {}},
      {"x10 press, drag and release",
       {"\x1b[M +%\x1b[M@,%\x1b[M#,%"},
       {"{Press 5 11}", "{Drag 5 12}", "{Release 5 12}"}},
      {"x10 right press then release",
       {"\x1b[M\"!!\x1b[M#!!"},
       {"{RightPress 1 1}", "{RightRelease 1 1}"}},
      {"x10 wheel", {"\x1b[Ma!!"}, {"{WheelDown 1 1}"}},
      {"x10 split", {"\x1b[M", " ", "+", "%"}, {"{Press 5 11}"}},
      {"keys around a report",
       {"a\x1b[<0;1;1Mb\x1bOP"},
       {"a", "{Press 1 1}", "b", ExtKey(scan::kF1)}},
  };
  // An x10 release ("#", 35 - 32 = 3) doesn't say which button went up, so the decoder has to
  // remember the press. That is why such cases hold press and release together: the next case
  // starts with a new decoder.
  for (const Case& c : cases) EXPECT_EQ(Decode(c.chunks), c.expected) << c.what;
}

// A lone ESC may be the Esc key or the start of a sequence, so Feed must return nothing and
// Pending must say that bytes are held.
TEST(KeyDecoderTest, WaitsForTheRestOfASequence) {
  KeyDecoder decoder;
  EXPECT_TRUE(decoder.Feed("\x1b").empty());
  EXPECT_TRUE(decoder.Pending());
  EXPECT_TRUE(decoder.Feed("[1;5").empty());
  // The three chunks join to ESC [1;5F, and the z in the same chunk is still a key of its own.
  EXPECT_EQ(Texts(decoder.Feed("Fz")), (Keys{ExtKey(scan::kCtrlEnd), "z"}));
  EXPECT_FALSE(decoder.Pending());
  // With nothing held a flush must not invent an Esc key.
  EXPECT_TRUE(decoder.Flush().empty());
}

TEST(KeyDecoderTest, AddedSequencesWinAndPlainBytesAreRefused) {
  KeyDecoder decoder;
  // The key table above decodes these same bytes as Home, so getting F3 shows that an added
  // sequence replaces a built-in one.
  decoder.AddSequence("\x1b[1~", ExtKey(scan::kF3));  // a terminal's own meaning
  decoder.AddSequence("\x1b[200~", ExtKey(scan::kF8));
  // Neither of these two calls may take effect. The first would make the letter a impossible to
  // type, and the second would claim the byte that every sequence here begins with.
  decoder.AddSequence("a", ExtKey(scan::kF9));
  decoder.AddSequence("\x1b", ExtKey(scan::kF9));
  EXPECT_EQ(Texts(decoder.Feed("\x1b[1~\x1b[200~a")),
            (Keys{ExtKey(scan::kF3), ExtKey(scan::kF8), "a"}));
  // Had the bare ESC been accepted, F9 could come out here; instead the decoder still waits, and
  // the flush gives the ordinary Esc key.
  EXPECT_EQ(Texts(decoder.Feed("\x1b")), Keys{});
  EXPECT_EQ(Texts(decoder.Flush()), Keys{kEscKey});
}

}  // namespace
}  // namespace tnvx
