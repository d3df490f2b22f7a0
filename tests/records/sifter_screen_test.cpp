#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/text.h"
#include "records/index_engine.h"
#include "records/record_test_files.h"
#include "records/sifter.h"
#include "support/screen_fixture.h"
#include "ui/field_names.h"

namespace tnvx {
namespace {

using testing::RecordFileText;

class SifterScreenTest : public testing::ScreenTest {
 protected:
  ~SifterScreenTest() override { SetFaultHook({}); }

  // Opens the sifter on `name` and runs the keys after it; the script running dry ends it.
  void Sift(std::string_view name, std::string_view keys = {}) {
    EXPECT_FALSE(Run("{AltC}" + std::string(name) + "{Enter}" + std::string(keys),
                     [&] { SiftRecords(app); }));
  }
  std::string Line(int row) const { return TrimRight(Row(row)); }
  std::string Top() const { return TrimBlanksNuls(TextAt(5, 6, 5)); }
  std::string RecordNo() const { return TextAt(5, 58, 23); }
};

TEST_F(SifterScreenTest, ShowsRecordOneAndStepsThroughTheRecords) {
  dir.Write("rec.PRO", RecordFileText({2, 3, 1}));
  Sift("rec.PRO");
  EXPECT_TRUE(HasText(5, 1, "Line  1 "));
  EXPECT_TRUE(HasText(5, 12, "File  REC.PRO"));
  EXPECT_TRUE(HasText(5, 34, "Kept  0 "));
  EXPECT_EQ(RecordNo(), "Record No. 1 of 3      ");
  EXPECT_TRUE(HasText(6, 34, "Keep File none"));
  EXPECT_EQ(AttrAt(5, 68), kTitle);
  EXPECT_EQ(AttrAt(5, 40), kCount);
  // Record 1 starts with the file's leading empty line.
  EXPECT_EQ(Line(8), "");
  EXPECT_EQ(Line(9), "Record - 1");
  EXPECT_EQ(Line(11), "R1 line 1");
  EXPECT_TRUE(HasText(24, 1, "F1 Help  Ctrl-F1 DOS  F5 Files  F7 Exit  F10 Sav Ndx    "));
  EXPECT_TRUE(HasText(25, 23, "Keep Alt-Keep Exp Ctrl-Keep List Next Prev First Last Jump"));
  EXPECT_EQ(AttrAt(25, 23), kCount);
  EXPECT_EQ(AttrAt(25, 56), kErrorName);  // N
  EXPECT_EQ(term.bells, 1);               // the completion tune
  EXPECT_FALSE(HasText(5, 45, "LAST RECORD"));

  struct Case {
    const char* keys;
    const char* record;
    const char* first_row;
  };
  const Case cases[] = {
      {"n", "Record No. 2 of 3 ", "Record - 2"},
      {"nN", "Record No. 3 of 3 ", "Record - 3"},
      {"nnnn", "Record No. 3 of 3 ", "Record - 3"},  // N on the last stays there
      {"p", "Record No. 1 of 3 ", ""},               // P on the first stays there
      {"lP", "Record No. 2 of 3 ", "Record - 2"},
      {"Lf", "Record No. 1 of 3 ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Sift("rec.PRO", c.keys);
    EXPECT_TRUE(HasText(5, 58, c.record));
    EXPECT_EQ(Line(8), c.first_row);
  }
  Sift("rec.PRO", "l");
  EXPECT_TRUE(HasText(5, 45, "LAST RECORD"));
  EXPECT_EQ(AttrAt(5, 45), 29);
}

TEST_F(SifterScreenTest, EscAndF7LeaveTheRecordForAnEmptyFirstScreen) {
  dir.Write("rec.PRO", RecordFileText({2, 3}));
  for (const char* key : {"{Esc}", "{F7}"}) {
    SCOPED_TRACE(key);
    app.current_record_file = "rec.PRO";
    EXPECT_FALSE(Run(std::string("{Enter}n") + key, [&] { SiftRecords(app); }));
    EXPECT_TRUE(HasText(5, 44, " Sift Filtered Record Files "));
    EXPECT_TRUE(HasText(10, 45, ".PRO "));
    EXPECT_EQ(app.current_record_file, ".PRO");
  }
  // Esc on the first screen leaves the sifter with no current record file.
  app.current_record_file = "rec.PRO";
  EXPECT_TRUE(Run("{Esc}", [&] { SiftRecords(app); }));
  EXPECT_EQ(app.current_record_file, "");
}

TEST_F(SifterScreenTest, RefusesNamesInTheSifterWindow) {
  dir.Write("empty.PRO", "");
  dir.Write("plain.PRO", "no header\r\nat all\r\n");
  dir.Write("notes.txt", "Record - 1 \r\n");
  struct Case {
    const char* name;
    int row;
    const char* text;
  };
  const Case cases[] = {
      {"*.PRO", 12, "The wildcards * and ? do not"},
      {"notes.txt", 12, "Sifting requires a .PRO file"},
      {"missing.PRO", 12, "MISSING.PRO does not exist in the"},
      {"a-very-long-directory-name/x.PRO", 12, "X.PRO does not exist in the"},
      {"empty.PRO", 12, "EMPTY.PRO is a zero-length file"},
      {"plain.PRO", 12, "PLAIN.PRO holds no records"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sift(c.name);
    const int col = std::string_view(c.text).starts_with("The wild") ? 47 : 45;
    EXPECT_TRUE(HasText(c.row, col, c.text));
    EXPECT_TRUE(HasText(15, col, "Press any key to continue ..."));
    // After the key the first screen comes again with an empty name.
    Sift(c.name, "x");
    EXPECT_TRUE(HasText(10, 45, ".PRO "));
  }
  Sift("missing.PRO");
  EXPECT_TRUE(HasText(13, 45, "current or specified subdirectory"));
  EXPECT_EQ(AttrAt(12, 45), kErrorName);
  EXPECT_EQ(AttrAt(12, 57), kText);
}

TEST_F(SifterScreenTest, WarnsPastTheLineLimitAndDropsTheLastRecordFound) {
  // A file of 20 001 lines without a header: the warning box below the window, then the
  // message of a file without records.
  std::string plain;
  for (int i = 0; i < 20001; ++i) plain += "text\r\n";
  dir.Write("plain.PRO", plain);
  Sift("plain.PRO");
  EXPECT_TRUE(HasText(19, 45, "The program will process to the"));
  EXPECT_TRUE(HasText(20, 45, "last record in the file before"));
  EXPECT_TRUE(HasText(21, 45, "line 16383, and leave the rest."));
  EXPECT_TRUE(HasText(12, 45, "PLAIN.PRO holds no records"));
  // 20 records of 1000 lines: 17 headers stand within the limit; the 17th may go on past
  // it and is dropped.
  dir.Write("big.PRO", RecordFileText(std::vector<int>(20, 997)));
  Sift("big.PRO", "l");
  EXPECT_TRUE(HasText(5, 58, "Record No. 16 of 16 "));
  // A file within the limit gets no warning.
  dir.Write("none.PRO", "text\r\n");
  Sift("none.PRO");
  EXPECT_FALSE(HasText(19, 45, "The program"));
}

TEST_F(SifterScreenTest, ARecordFileThatCannotBeReadShowsTheErrorBox) {
  dir.Write("rec.PRO", RecordFileText({2}));
  SetFaultHook([](FileOp op, const std::string&) { return op == FileOp::Open ? EACCES : 0; });
  Sift("rec.PRO");
  EXPECT_TRUE(HasText(13, 47, "Error 75 occurred"));
  EXPECT_TRUE(HasText(14, 47, "Access denied"));
  Sift("rec.PRO", "x");
  EXPECT_TRUE(HasText(10, 45, ".PRO "));
}

TEST_F(SifterScreenTest, BrowseKeysScrollWithinTheRecord) {
  // Records 2-5 have 10, 15, 16 and 500 lines.
  dir.Write("rec.PRO", RecordFileText({1, 7, 12, 13, 497}));
  struct Case {
    const char* keys;
    const char* top;
  };
  const struct {
    const char* record;
    std::vector<Case> cases;
  } records[] = {
      {"n", {{"{Down}", "1"}, {"{PgDn}", "1"}, {"{CtrlPgDn}", "1"}}},
      {"nn", {{"{Down}{Down}", "1"}, {"{CtrlPgDn}", "1"}}},
      {"nnn", {{"{Down}", "2"}, {"{Down}{Down}", "2"}, {"{PgDn}{Up}", "1"}, {"{CtrlPgDn}", "2"}}},
      {"nnnn",
       {{"{PgDn}", "16"},
        {"{PgDn}{PgDn}{PgUp}", "16"},
        {"{CtrlPgDn}", "385"},
        {"{CtrlPgDn}{Down}", "385"},
        {"{CtrlPgDn}{CtrlPgUp}", "1"},
        {"{Up}", "1"}}},
  };
  for (const auto& r : records) {
    for (const Case& c : r.cases) {
      SCOPED_TRACE(std::string(r.record) + " " + c.keys);
      Sift("rec.PRO", std::string(r.record) + c.keys);
      EXPECT_EQ(Top(), c.top);
    }
  }
  Sift("rec.PRO", "nnnn{CtrlPgDn}");
  EXPECT_TRUE(HasText(6, 58, "Partial  400 Lines"));
  EXPECT_EQ(AttrAt(6, 58), 29);
  EXPECT_EQ(Line(22), "R5 line 397");  // line 399 of the record on the bottom row
  Sift("rec.PRO", "nnn");
  EXPECT_FALSE(HasText(6, 58, "Partial"));
  EXPECT_EQ(Line(22), "R4 line 13");
}

TEST_F(SifterScreenTest, RightShiftsTheTextWithoutLimitAndHomeBringsItBack) {
  dir.Write("rec.PRO", RecordFileText({1}));
  Sift("rec.PRO", "{Right}{Right}{Right}");
  EXPECT_EQ(Line(9), "ord - 1");
  Sift("rec.PRO",
       "{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}"
       "{Right}{Right}{Left}");
  EXPECT_EQ(Line(9), "");
  Sift("rec.PRO", "{Right}{Right}{Home}");
  EXPECT_EQ(Line(9), "Record - 1");
}

TEST_F(SifterScreenTest, JumpsToTheRecordTypedClampedToTheFile) {
  std::vector<int> records(37, 1);
  dir.Write("rec.PRO", RecordFileText(records));
  Sift("rec.PRO", "j");
  EXPECT_TRUE(HasText(10, 24, " Jump to Record "));
  EXPECT_TRUE(HasText(12, 25, "Choose record 1 to 37 "));
  struct Case {
    const char* keys;
    const char* record;
  };
  const Case cases[] = {
      {"j999{Enter}", "Record No. 37 of 37 "},
      {"j{Enter}", "Record No. 1 of 37 "},
      {"j12{Enter}", "Record No. 12 of 37 "},
      {"j12{Enter}j{Enter}", "Record No. 12 of 37 "},  // the field keeps its text
      {"jx5{Esc}", "Record No. 5 of 37 "},
      {"j9{Up}", "Record No. 9 of 37 "},
      // A function key leaves the field too, with the text it had when it was opened.
      {"j7{F1}", "Record No. 1 of 37 "},
      {"j20{Enter}j7{F5}", "Record No. 20 of 37 "},
      {"j20{Enter}{End}j{AltF5}", "Record No. 20 of 37 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Sift("rec.PRO", c.keys);
    EXPECT_TRUE(HasText(5, 58, c.record));
    EXPECT_FALSE(HasText(12, 25, "Choose record")) << "the box is closed";
  }
}

TEST_F(SifterScreenTest, F10SavesTheIndexBesideTheRecordFileAndShowsTheSameRecord) {
  dir.Write("rec.PRO", RecordFileText({2, 3, 1}));
  Sift("rec.PRO", "n{F10}");
  EXPECT_TRUE(HasText(5, 58, "Record No. 2 of 3 "));
  ASSERT_TRUE(dir.Exists("rec.ndx"));
  RecordIndex index;
  ASSERT_EQ(LoadRecordIndex(dir.Join("rec.ndx"), index).refusal, IndexRefusal::kNone);
  EXPECT_EQ(index.count, 3);
  EXPECT_EQ(index.current, 2);
  // A save that fails shows the error box; the older index stays.
  dir.Write("rec.ndx", "older");
  SetFaultHook([](FileOp op, const std::string&) { return op == FileOp::Write ? ENOSPC : 0; });
  Sift("rec.PRO", "{F10}");
  EXPECT_TRUE(HasText(11, 25, "Error 61 occurred"));
  EXPECT_TRUE(HasText(12, 25, "Disk is full"));
  SetFaultHook({});
  EXPECT_EQ(dir.Read("rec.ndx"), "older");
}

TEST_F(SifterScreenTest, LoadsASavedIndexAndShowsTheSavedRecord) {
  dir.Write("rec.PRO", RecordFileText({2, 3, 1, 4}));
  EXPECT_TRUE(Run("{AltC}rec.PRO{Enter}nn{F10}{Esc}{Esc}", [&] { SiftRecords(app); }));
  ASSERT_TRUE(dir.Exists("rec.ndx"));
  EXPECT_FALSE(Run("{ShiftF10}", [&] { SiftRecords(app); }));
  EXPECT_TRUE(HasText(12, 46, " Load Saved Index "));
  EXPECT_TRUE(HasText(14, 47, "Base Name of Indexed File"));
  EXPECT_TRUE(HasText(16, 55, ".NDX"));
  EXPECT_FALSE(Run("{ShiftF10}REC{Enter}", [&] { SiftRecords(app); }));
  EXPECT_TRUE(HasText(10, 45, "REC.PRO "));
  const int bells = term.bells;
  EXPECT_FALSE(Run("{ShiftF10}rec.xyz{Enter}{Enter}", [&] { SiftRecords(app); }));
  EXPECT_TRUE(HasText(5, 58, "Record No. 3 of 4 "));
  EXPECT_EQ(term.bells, bells + 1);  // the tune after a load too
}

TEST_F(SifterScreenTest, RefusesMissingDamagedAndStaleIndexFiles) {
  dir.Write("rec.PRO", RecordFileText({2, 3, 1, 4}));
  EXPECT_TRUE(Run("{AltC}rec.PRO{Enter}{F10}{Esc}{Esc}", [&] { SiftRecords(app); }));
  const std::string good = dir.Read("rec.ndx");
  EXPECT_FALSE(Run("{ShiftF10}other{Enter}", [&] { SiftRecords(app); }));
  EXPECT_TRUE(HasText(12, 45, "OTHER.NDX does not exist in the"));
  EXPECT_TRUE(HasText(13, 45, "current subdirectory."));
  EXPECT_FALSE(Run("{ShiftF10}other{Enter}x", [&] { SiftRecords(app); }));
  EXPECT_TRUE(HasText(10, 45, ".PRO "));

  dir.Write("rec.ndx", good.substr(0, good.size() / 2));
  EXPECT_FALSE(Run("{ShiftF10}rec{Enter}", [&] { SiftRecords(app); }));
  EXPECT_TRUE(HasText(12, 45, "REC.NDX cannot be used:"));
  EXPECT_TRUE(HasText(14, 45, "The record file will be scanned."));
  // The record file name is given; Enter scans it.
  EXPECT_FALSE(Run("{ShiftF10}rec{Enter}x{Enter}", [&] { SiftRecords(app); }));
  EXPECT_TRUE(HasText(5, 58, "Record No. 1 of 4 "));

  // Saved for a file that has changed since: refused when the file is accepted, then scanned.
  dir.Write("rec.ndx", good);
  dir.Write("rec.PRO", "\r\n" + RecordFileText({5, 3, 1, 4}));
  EXPECT_FALSE(Run("{ShiftF10}rec{Enter}{Enter}", [&] { SiftRecords(app); }));
  EXPECT_TRUE(HasText(13, 45, "it does not fit the record file."));
  EXPECT_TRUE(HasText(14, 45, "The record file is scanned instead."));
  EXPECT_FALSE(Run("{ShiftF10}rec{Enter}{Enter}x", [&] { SiftRecords(app); }));
  EXPECT_TRUE(HasText(5, 58, "Record No. 1 of 4 "));
}

TEST_F(SifterScreenTest, ARecordFileChangedSinceItWasIndexedShowsNoOtherLines) {
  // The loaded index fits the file when it is accepted; then, from the shell (Ctrl-F1), the
  // file is cut in place inside the last record: that record is neither shown nor kept in
  // part. Record 2 is longer than the reader's block, so record 3 is read from the disk
  // after record 1 was shown.
  dir.Write("rec.PRO", RecordFileText({2, 9000, 450}));
  EXPECT_TRUE(Run("{AltC}rec.PRO{Enter}{F10}{Esc}{Esc}", [&] { SiftRecords(app); }));
  const std::string whole = dir.Read("rec.PRO");
  dir.Write("shell.sh", "#!/bin/sh\ncat cut.PRO > rec.PRO\n");
  ::chmod(dir.Join("shell.sh").c_str(), 0755);
  const testing::ScopedEnv shell("SHELL", dir.Join("shell.sh"));
  struct Case {
    const char* cut_at;  // the file ends before this line
    const char* keys;    // after the index was loaded
  };
  const Case cases[] = {
      {"R3 line 20\r", "l"},                   // shown: its first 399 lines are not there
      {"R3 line 420\r", "lkkeep.txt{Enter}"},  // kept: all its lines are needed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    dir.Write("rec.PRO", whole);
    dir.Write("cut.PRO", whole.substr(0, whole.find(c.cut_at)));
    EXPECT_FALSE(Run(std::string("{ShiftF10}rec{Enter}{Enter}{CtrlF1}") + c.keys,
                     [&] { SiftRecords(app); }));
    const int row = std::string_view(c.keys).size() == 1 ? 12 : 10;
    const int col = row == 12 ? 22 : 23;
    EXPECT_TRUE(HasText(row + 1, col + 3, "The record file has changed")) << Dump();
    EXPECT_TRUE(HasText(row + 2, col + 3, "since it was indexed:"));
    EXPECT_NE(TextAt(row + 3, col + 3, 31).find("REC.PRO"), std::string::npos);
    EXPECT_EQ(AttrAt(row + 3, col + 3), kErrorName);
    EXPECT_FALSE(dir.Exists("keep.txt"));
  }
  // After the key: the first screen, to sift the file anew.
  dir.Write("rec.PRO", whole);
  dir.Write("cut.PRO", whole.substr(0, whole.find(cases[0].cut_at)));
  EXPECT_FALSE(Run("{ShiftF10}rec{Enter}{Enter}{CtrlF1}lx", [&] { SiftRecords(app); }));
  EXPECT_TRUE(HasText(5, 44, " Sift Filtered Record Files "));
  EXPECT_TRUE(HasText(10, 45, ".PRO "));
}

TEST_F(SifterScreenTest, AnIndexSavedBeforeARecordLostALineIsRefusedAndKeepTakesOnlyTheRecord) {
  dir.Write("rec.PRO", RecordFileText({2, 3, 1, 4, 3, 2}));
  EXPECT_TRUE(Run("{AltC}rec.PRO{Enter}{F10}{Esc}{Esc}", [&] { SiftRecords(app); }));
  // Two lines of record 5 joined: their CR LF became two blanks, so the file's size and
  // every header's place in it stay as they were.
  std::string bytes = dir.Read("rec.PRO");
  bytes.replace(bytes.find("R5 line 1\r\n") + 9, 2, "  ");
  dir.Write("rec.PRO", bytes);
  EXPECT_FALSE(Run("{ShiftF10}rec{Enter}{Enter}", [&] { SiftRecords(app); }));
  EXPECT_TRUE(HasText(12, 45, "REC.NDX cannot be used:"));
  EXPECT_TRUE(HasText(13, 45, "it does not fit the record file."));
  EXPECT_TRUE(HasText(14, 45, "The record file is scanned instead."));
  EXPECT_FALSE(Run("{ShiftF10}rec{Enter}{Enter}xj5{Enter}", [&] { SiftRecords(app); }));
  EXPECT_TRUE(HasText(5, 58, "Record No. 5 of 6 "));
  EXPECT_EQ(Line(10), "R5 line 1  R5 line 2");
  EXPECT_EQ(Line(12), "");  // the record's closing empty line, and nothing of record 6
  EXPECT_EQ(Line(13), "");
  EXPECT_FALSE(
      Run("{ShiftF10}rec{Enter}{Enter}xj5{Enter}kkeep.txt{Enter}", [&] { SiftRecords(app); }));
  EXPECT_EQ(dir.Read("keep.txt"), "Record - 5 \r\n\r\nR5 line 1  R5 line 2\r\nR5 line 3\r\n\r\n");
}

TEST_F(SifterScreenTest, ARecordFileChangedWhileItIsSiftedShowsTheBoxNotOtherLines) {
  // Larger than one read, so record 1 is read again from the file to be shown; its header
  // is changed once the scan has read past it.
  dir.Write("rec.PRO", RecordFileText({2, 3, 9000}));
  int reads = 0;
  SetFaultHook([&](FileOp op, const std::string& name) {
    if (op == FileOp::Read && name.ends_with("rec.PRO") && ++reads == 2) {
      std::string bytes = dir.Read("rec.PRO");
      bytes[2] = 'X';  // "Xecord - 1 "
      dir.Write("rec.PRO", bytes);
    }
    return 0;
  });
  Sift("rec.PRO");
  SetFaultHook({});
  EXPECT_TRUE(HasText(13, 25, "The record file has changed")) << Dump();
  EXPECT_TRUE(HasText(14, 25, "since it was indexed:"));
  EXPECT_EQ(Dump().find("Xecord"), std::string::npos);
}

TEST_F(SifterScreenTest, HelpTopicsOfTheSifterScreens) {
  std::string help;
  for (int i = 1; i <= 200; ++i) help += "help line " + std::to_string(i) + "\r\n";
  dir.Write("TNVX.HLP", help);
  dir.Write("rec.PRO", RecordFileText({2}));
  struct Case {
    const char* keys;
    const char* title;
  };
  const Case cases[] = {
      {"{F1}", " HELP:  Sift Filtered Record Files "},
      {"{ShiftF10}{F1}", " HELP:  Saved Index Base File Name "},
      {"{AltC}rec.PRO{Enter}{F1}", " HELP:  Sifting; Browse/Navigate/Keep Records "},
      {"{AltC}rec.PRO{Enter}k{F1}", " HELP:  Keeping Records "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_FALSE(Run(c.keys, [&] { SiftRecords(app); }));
    EXPECT_TRUE(HasText(7, 5, c.title));
  }
}

TEST_F(SifterScreenTest, HeldPageDownStopsWithLine399OnTheBottomRow) {
  dir.Write("rec.PRO", RecordFileText({1, 396}));
  std::string keys = "n";
  for (int i = 0; i < 100; ++i) keys += "{PgDn}";
  Sift("rec.PRO", keys);
  EXPECT_EQ(Top(), "385");
  EXPECT_EQ(Line(21), "R2 line 396");  // the record's last text line; line 399 is empty
}

TEST_F(SifterScreenTest, FiveDigitRecordNumbersStayOnTheHeaderRow) {
  // 14 000 one-line records.
  std::string bytes;
  for (int r = 1; r <= 14000; ++r) bytes += "Record - " + std::to_string(r) + " \r\n";
  dir.Write("rec.PRO", bytes);
  struct Case {
    const char* keys;
    int col;
    const char* text;
  };
  const Case cases[] = {
      {"", 58, "Record No. 1 of 14000 "},
      {"j999{Enter}", 58, "Record No. 999 of 14000"},
      {"j1234{Enter}", 57, "Record No. 1234 of 14000"},
      {"l", 57, "Record No.14000 of 14000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Sift("rec.PRO", c.keys);
    EXPECT_TRUE(HasText(5, c.col, c.text)) << Dump();
    EXPECT_TRUE(HasText(6, 1, "  ")) << "nothing wraps onto the next row";
  }
  EXPECT_TRUE(HasText(5, 45, "LAST RECORD "));
  EXPECT_EQ(AttrAt(5, 66), kText);   // "Record No."
  EXPECT_EQ(AttrAt(5, 67), kTitle);  // the numbers
  EXPECT_EQ(AttrAt(5, 73), kText);   // "of"
  EXPECT_EQ(AttrAt(5, 80), kTitle);
  // The Kept window shows record numbers whole, inside its frame.
  Sift("rec.PRO", "lkk.txt{Enter}j1234{Enter}{AltK}\x0b");
  EXPECT_TRUE(HasText(11, 74, " 14000"));
  EXPECT_TRUE(HasText(12, 74, " 1234 "));
  EXPECT_EQ(con.At(11, 80).ch, 179);  // the frame
}

// ---- keeping -------------------------------------------------------------------

TEST_F(SifterScreenTest, KeepAppendsTheRecordAndShowsTheNextOne) {
  dir.Write("rec.PRO", RecordFileText({2, 3, 1}));
  Sift("rec.PRO", "k");
  EXPECT_TRUE(HasText(25, 1, "Drive\\path\\file:  "));
  EXPECT_EQ(AttrAt(25, 19), kField);
  Sift("rec.PRO", "nkkeep.txt{Enter}");
  EXPECT_TRUE(HasText(5, 58, "Record No. 3 of 3 "));
  EXPECT_TRUE(HasText(5, 34, "Kept  1 "));
  EXPECT_TRUE(HasText(6, 34, "Keep File KEEP.TXT"));
  EXPECT_EQ(dir.Read("keep.txt"), "Record - 2 \r\n\r\nR2 line 1\r\nR2 line 2\r\nR2 line 3\r\n\r\n");
  // Alt-K keeps to the same file; on the last record the last record is shown again.
  Sift("rec.PRO", "kkeep.txt{Enter}{AltK}l{AltK}");
  EXPECT_TRUE(HasText(5, 34, "Kept  3 "));
  EXPECT_TRUE(HasText(5, 58, "Record No. 3 of 3 "));
  const std::string kept = dir.Read("keep.txt");
  EXPECT_NE(kept.find("\r\nRecord - 1 \r\n\r\nR1 line 1\r\nR1 line 2\r\n\r\nRecord - 2 "),
            std::string::npos);
  const std::string last = "Record - 3 \r\n\r\nR3 line 1\r\n\r\n";
  EXPECT_EQ(kept.substr(kept.size() - last.size()), last);
  // Esc in the prompt keeps nothing and the keep file stays as it was.
  Sift("rec.PRO", "kother.txt{Esc}");
  EXPECT_FALSE(dir.Exists("other.txt"));
  EXPECT_TRUE(HasText(5, 58, "Record No. 1 of 3 "));
}

TEST_F(SifterScreenTest, TheKeepPromptRingsForEachCharacterItCannotTake) {
  // The PC character set has the é, not the two CJK letters: the name shown and used lacks
  // them, and the bell has said so twice.
  dir.Write("rec.PRO", RecordFileText({2, 3}));
  std::filesystem::create_directory(dir.path() / "out");
  Sift("rec.PRO", "kout/k\x82{U+65E5}{U+672C}.txt");
  EXPECT_EQ(term.bells, 1 + 2);  // the tune after indexing, then one a character
  EXPECT_TRUE(HasText(25, 19, "out/k\x82.txt "));
  Sift("rec.PRO", "kout/k\x82{U+65E5}{U+672C}.txt{Enter}");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / "k\xc3\xa9.txt"));
}

TEST_F(SifterScreenTest, KeepExpressNeedsAKeepFile) {
  dir.Write("rec.PRO", RecordFileText({2, 3, 1}));
  Sift("rec.PRO", "{AltK}");
  EXPECT_TRUE(HasText(11, 20, "No current keep file.  Keep Express (Alt-K)"));
  EXPECT_TRUE(HasText(13, 20, "Please use Keep (K) for the first keep."));
  Sift("rec.PRO", "{AltK}x");
  EXPECT_TRUE(HasText(5, 58, "Record No. 1 of 3 "));
  EXPECT_EQ(Line(11), "R1 line 1");
}

TEST_F(SifterScreenTest, KeepsAtMostTwiceTheRecordCount) {
  dir.Write("rec.PRO", RecordFileText({1, 1, 1}));
  Sift("rec.PRO", "kk.txt{Enter}{AltK}{AltK}f{AltK}{AltK}{AltK}");
  EXPECT_TRUE(HasText(5, 34, "Kept  6 "));
  Sift("rec.PRO", "kk.txt{Enter}{AltK}{AltK}f{AltK}{AltK}{AltK}{AltK}");
  EXPECT_TRUE(HasText(12, 18, "You have kept twice the number of records in"));
  EXPECT_TRUE(HasText(16, 18, "more records from the file.  Press any key ..."));
  Sift("rec.PRO", "kk.txt{Enter}{AltK}{AltK}f{AltK}{AltK}{AltK}kx");
  EXPECT_TRUE(HasText(5, 58, "Record No. 3 of 3 "));  // the same record again
}

TEST_F(SifterScreenTest, KeptListScrollsWhenMoreThanNineWereKept) {
  std::vector<int> records(12, 1);
  dir.Write("rec.PRO", RecordFileText(records));
  std::string keys = "kk.txt{Enter}";
  for (int i = 0; i < 11; ++i) keys += "{AltK}";
  Sift("rec.PRO", keys + "\x0b");
  EXPECT_TRUE(HasText(8, 73, " Kept "));
  EXPECT_TRUE(HasText(11, 74, " 1  "));
  EXPECT_TRUE(HasText(19, 74, " 9  "));
  EXPECT_TRUE(HasText(20, 74, "more"));
  EXPECT_TRUE(HasText(10, 74, "    "));
  Sift("rec.PRO", keys + "\x0b{Down}{Down}{Down}{Down}");
  EXPECT_TRUE(HasText(11, 74, " 4  "));
  EXPECT_TRUE(HasText(19, 74, " 12 "));
  EXPECT_TRUE(HasText(10, 74, "more"));
  EXPECT_TRUE(HasText(20, 74, "    "));
  Sift("rec.PRO", keys + "\x0b{Down}{Up}{Up}{Esc}");
  EXPECT_EQ(Line(10), "R12 line 1");  // the covered rows came back
}

TEST_F(SifterScreenTest, AFailedKeepLeavesTheKeepFileAndTheCountAsTheyWere) {
  dir.Write("rec.PRO", RecordFileText({2, 3, 1}));
  dir.Write("keep.txt", "earlier\r\n");
  SetFaultHook([](FileOp op, const std::string& path) {
    return op == FileOp::Write && path.ends_with("keep.txt") ? ENOSPC : 0;
  });
  Sift("rec.PRO", "kkeep.txt{Enter}");
  EXPECT_TRUE(HasText(11, 26, "Error 61 occurred"));
  EXPECT_TRUE(HasText(12, 26, "Disk is full"));
  Sift("rec.PRO", "kkeep.txt{Enter}x");
  SetFaultHook({});
  EXPECT_EQ(dir.Read("keep.txt"), "earlier\r\n");
  EXPECT_TRUE(HasText(5, 34, "Kept  0 "));
  EXPECT_TRUE(HasText(6, 34, "Keep File none"));
  EXPECT_TRUE(HasText(5, 58, "Record No. 1 of 3 "));
}

TEST_F(SifterScreenTest, NamesWithBlanksAndQuotesWork) {
  dir.Write("my 'rec' file.PRO", RecordFileText({2, 3}));
  Sift("my 'rec' file.PRO", "kkeep \"x\" of 40 characters, really 40.txt{Enter}");
  EXPECT_TRUE(HasText(5, 12, "File  MY 'REC' FILE.P~Kept "));  // cut to its room
  EXPECT_TRUE(HasText(5, 58, "Record No. 2 of 2 "));
  EXPECT_TRUE(dir.Exists("keep \"x\" of 40 characters, really 40.txt"));
  Sift("my 'rec' file.PRO", "{F10}");
  EXPECT_TRUE(dir.Exists("my 'rec' file.ndx"));
}

TEST_F(SifterScreenTest, NamesOnDiskAreUtf8AndShownInThePcCharacterSet) {
  dir.Write("caf\u00e9.PRO", RecordFileText({2, 3}));
  // Typed: the PC letter (130) is the UTF-8 letter on disk, for the record file, for its
  // index and for the keep file made from the name.
  Sift("caf\x82.pro",
       "kk\x82"
       "ep.txt{Enter}{F10}");
  EXPECT_TRUE(HasText(5, 12, "File  CAF\x82.PRO "));
  EXPECT_TRUE(HasText(5, 58, "Record No. 2 of 2 "));
  EXPECT_TRUE(dir.Exists("k\u00e9ep.txt"));
  EXPECT_TRUE(dir.Exists("caf\u00e9.ndx"));
  EXPECT_TRUE(HasText(6, 34,
                      "Keep File K\x82"
                      "EP.TXT"));
  // A name from the system that the PC set cannot show keeps its stand-in on screen and
  // still reaches its file.
  dir.Write("\u0107evapi.PRO", RecordFileText({2}));
  app.current_record_file = FieldText("\u0107evapi.PRO");
  EXPECT_FALSE(Run("{Enter}kk.txt{Enter}", [&] { SiftRecords(app); }));
  EXPECT_TRUE(HasText(5, 12,
                      "File  \xFE"
                      "EVAPI.PRO "));
  EXPECT_TRUE(HasText(5, 34, "Kept  1 "));
  EXPECT_TRUE(dir.Exists("k.txt"));
  // The keep file is refused as the record file through the same stand-in name.
  app.current_record_file = FieldText("\u0107evapi.PRO");
  EXPECT_FALSE(
      Run("{Enter}k\xFE"
          "evapi.PRO{Enter}",
          [&] { SiftRecords(app); }));
  EXPECT_TRUE(HasText(11, 26, "The keep file is the record file"));
}

TEST_F(SifterScreenTest, AListLeftWithoutAChoiceEmptiesTheNameAndALongNameIsTakenAtOnce) {
  dir.Write("rec.PRO", RecordFileText({2, 3}));
  app.current_record_file = "rec.PRO";
  EXPECT_FALSE(Run("{AltF5}{Esc}", [&] { SiftRecords(app); }));
  EXPECT_TRUE(HasText(10, 45, ".PRO     "));
  // F5 shows the listing only: the name stays.
  app.current_record_file = "rec.PRO";
  EXPECT_FALSE(Run("{F5}{Esc}", [&] { SiftRecords(app); }));
  EXPECT_TRUE(HasText(10, 45, "rec.PRO "));
  // A name longer than the field (a filter's output in a deep directory) is used whole.
  const std::string deep = "a-directory-of-some-length/and-another";
  std::filesystem::create_directories(dir.path() / deep);
  dir.Write(deep + "/rec.PRO", RecordFileText({2, 3}));
  app.current_record_file = deep + "/rec.PRO";
  EXPECT_FALSE(Run("n", [&] { SiftRecords(app); }));
  EXPECT_TRUE(HasText(5, 58, "Record No. 2 of 2 "));
}

TEST_F(SifterScreenTest, RefusesToKeepIntoTheRecordFileItself) {
  dir.Write("rec.PRO", RecordFileText({2, 3, 1}));
  const std::string before = dir.Read("rec.PRO");
  for (const char* name : {"REC.PRO", "./rec.PRO", "sub/../rec.pro"}) {
    SCOPED_TRACE(name);
    std::filesystem::create_directories(dir.path() / "sub");
    Sift("rec.PRO", std::string("k") + name + "{Enter}");
    EXPECT_TRUE(HasText(11, 26, "The keep file is the record file"));
    EXPECT_EQ(dir.Read("rec.PRO"), before);
  }
}

// ---- whole files ---------------------------------------------------------------

// Every screen the sifter showed, as text: the scan's numbers are shown before the first
// record replaces them.
class WholeFileSifterTest : public SifterScreenTest {
 protected:
  class AllScreens : public testing::ShowingTerminal {
   public:
    void Present(const Screen& screen) override {
      ShowingTerminal::Present(screen);
      dumps.push_back(last_dump);
    }
    std::vector<std::string> dumps;
  };
  // Runs the sifter on a terminal of its own; the screens it showed.
  std::vector<std::string> ScreensWhileSifting(const FileLimits& limits, std::string_view keys) {
    AllScreens screens;
    Console console(screens);
    App tool_app(console);
    BuildColourSet(tool_app, false);
    tool_app.limits = limits;
    screens.Keys(keys);
    try {
      SiftRecords(tool_app);
    } catch (const ScriptExhausted&) {
    }
    return screens.dumps;
  }
  static bool AnyShows(const std::vector<std::string>& dumps, std::string_view text) {
    for (const std::string& d : dumps)
      if (d.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(WholeFileSifterTest, EveryRecordOfAFileFarPastTheLineLimit) {
  // 120 000 records of three lines: 360 001 lines, record numbers of six digits.
  dir.Write("big.PRO", RecordFileText(std::vector<int>(120000, 0)));
  app.limits = kWholeFileLimits;
  Sift("big.PRO");
  EXPECT_EQ(Line(9), "Record - 1");
  // L: the last record, its header on line 359 999; the numbers end in column 80 and push
  // "LAST RECORD" left, clear of them.
  Sift("big.PRO", "l");
  EXPECT_EQ(Line(8), "Record - 120000");
  EXPECT_TRUE(HasText(5, 33, "Kept  0 LAST RECORD Record No. 120000 of 120000 ")) << Dump();
  EXPECT_EQ(AttrAt(5, 41), 29);
  // J: the field takes six digits, the box grows to hold it.
  Sift("big.PRO", "j");
  EXPECT_TRUE(HasText(12, 25, "Choose record 1 to 120000")) << Dump();
  Sift("big.PRO", "j100001{Enter}");
  EXPECT_EQ(Line(8), "Record - 100001");
  EXPECT_TRUE(HasText(5, 53, "Record No. 100001 of 120000 ")) << Dump();
  // Kept: the list shows the number whole.
  Sift("big.PRO", "j100001{Enter}kkeep.txt{Enter}\x0b");
  EXPECT_TRUE(HasText(11, 73, " 100001")) << Dump();
  EXPECT_EQ(dir.Read("keep.txt"), "Record - 100001 \r\n\r\n\r\n");

  // Without the option the same file is taken to line 16383 only.
  app.limits = kMainProgramLimits;
  Sift("big.PRO", "l");
  EXPECT_TRUE(HasText(5, 45, "LAST RECORD  Record No. 5460 of 5460")) << Dump();
  // Four digits, as the box has always taken.
  Sift("big.PRO", "j100001");
  EXPECT_TRUE(HasText(5, 58, "Record No. 1000 of 5460")) << Dump();
}

TEST_F(WholeFileSifterTest, TheScanProcessesEveryLineWithoutTheWarning) {
  dir.Write("big.PRO", RecordFileText(std::vector<int>(9000, 0)));  // 27 001 lines
  const auto whole = ScreensWhileSifting(kWholeFileLimits, "{AltC}big.PRO{Enter}");
  EXPECT_TRUE(AnyShows(whole, "Lines to be processed   27001"));
  EXPECT_FALSE(AnyShows(whole, "The program will process to the"));
  const auto limited = ScreensWhileSifting(kMainProgramLimits, "{AltC}big.PRO{Enter}");
  EXPECT_TRUE(AnyShows(limited, "Lines to be processed   16383"));
  EXPECT_TRUE(AnyShows(limited, "The program will process to the"));
}

TEST_F(WholeFileSifterTest, AnIndexOfAWholeFileIsRefusedWithoutTheOption) {
  dir.Write("big.PRO", RecordFileText(std::vector<int>(9000, 0)));
  app.limits = kWholeFileLimits;
  EXPECT_TRUE(Run("{AltC}big.PRO{Enter}l{F10}{Esc}{Esc}", [&] { SiftRecords(app); }));
  // Loaded with the option: the saved record again.
  EXPECT_FALSE(Run("{ShiftF10}big{Enter}{Enter}", [&] { SiftRecords(app); }));
  EXPECT_TRUE(HasText(5, 58, "Record No. 9000 of 9000")) << Dump();
  // Without it: refused with a word of the option, and the file scanned to its limit.
  app.limits = kMainProgramLimits;
  EXPECT_FALSE(Run("{ShiftF10}big{Enter}", [&] { SiftRecords(app); }));
  EXPECT_TRUE(HasText(12, 45, "BIG.NDX cannot be used:")) << Dump();
  EXPECT_TRUE(HasText(13, 45, "it needs tnvx --whole-files."));
  EXPECT_FALSE(Run("{ShiftF10}big{Enter}x{Enter}l", [&] { SiftRecords(app); }));
  EXPECT_TRUE(HasText(5, 58, "Record No. 5460 of 5460")) << Dump();
}

}  // namespace
}  // namespace tnvx
