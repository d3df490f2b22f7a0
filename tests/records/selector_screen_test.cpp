#include <cerrno>
#include <string>

#include "files/files.h"
#include "files/text.h"
#include "records/index_engine.h"
#include "records/selector.h"
#include "support/screen_fixture.h"

namespace tnvx {
namespace {

// Four records: tax, soil erosion, soil and wind, a review of soil erosion.
const std::string kRecords =
    "\r\nRecord - 1 \r\n\r\nTI- Tax reform\r\n\r\n"
    "Record - 2 \r\n\r\nTI- Soil erosion\r\n\r\n"
    "Record - 3 \r\n\r\nTI- Soil quality\r\nAB- wind damage\r\n\r\n"
    "Record - 4 \r\n\r\nTI- Soil erosion: a review\r\n\r\n";

class SelectorScreenTest : public testing::ScreenTest {
 protected:
  SelectorScreenTest() { dir.Write("rec.PRO", kRecords); }
  ~SelectorScreenTest() override { SetFaultHook({}); }

  // Opens rec.PRO and types the keys on the terms screen; false when the script ran dry.
  bool Select(std::string_view keys) {
    return Run("{AltC}rec.PRO{Enter}" + std::string(keys), [&] { SelectRecords(app); });
  }
  std::pair<int, int> Cursor() const { return {con.cursor.row, con.cursor.col}; }
  std::string Empty() const { return std::string(20, static_cast<char>(176)); }
};

TEST_F(SelectorScreenTest, SearchesAndWritesTheHitRecordsThenStartsAgain) {
  EXPECT_FALSE(Select(""));
  // The index is saved at once, beside the record file.
  EXPECT_TRUE(dir.Exists("rec.ndx"));
  EXPECT_EQ(term.bells, 1);
  EXPECT_TRUE(HasText(7, 3, " Choose Selection Terms "));
  EXPECT_TRUE(HasText(9, 10, "1st Nest"));
  EXPECT_TRUE(HasText(9, 27, "AND"));
  EXPECT_TRUE(HasText(9, 54, "NOT"));
  EXPECT_TRUE(HasText(9, 64, "3rd Nest"));
  for (int row : {11, 13, 15})
    for (int col : {32, 58}) EXPECT_TRUE(HasText(row, col, Empty())) << row << "," << col;
  EXPECT_TRUE(HasText(17, 4, "Record File"));
  EXPECT_TRUE(HasText(17, 18, "REC.PRO"));
  EXPECT_EQ(AttrAt(17, 18), kTitle);
  EXPECT_TRUE(HasText(17, 45, "Select File"));
  EXPECT_TRUE(HasText(24, 1, "F1 Help  F7 Exit"));
  EXPECT_EQ(Cursor(), std::make_pair(11, 4));

  // SOIL AND (EROSION or WIND) NOT REVIEW.
  EXPECT_FALSE(
      Select("soil{Enter}{Enter}erosion{Enter}wind{Enter}{Enter}review{Enter}{Enter}"
             "soil.sel{Enter}"));
  EXPECT_EQ(dir.Read("soil.sel"),
            "Record - 2 \r\n\r\nTI- Soil erosion\r\n\r\n"
            "Record - 3 \r\n\r\nTI- Soil quality\r\nAB- wind damage\r\n\r\n");
  // The first screen again, cleared, after the completion tune.
  EXPECT_TRUE(HasText(5, 44, " Select Records by Key Words "));
  EXPECT_TRUE(HasText(10, 45, ".PRO "));
  EXPECT_EQ(term.bells, 3);

  // A second run with the same name replaces the file.
  EXPECT_FALSE(Select("tax*{Enter}{Enter}{Enter}{Enter}SOIL.SEL{Enter}"));
  EXPECT_EQ(dir.Read("soil.sel"), "\r\nRecord - 1 \r\n\r\nTI- Tax reform\r\n\r\n");
}

TEST_F(SelectorScreenTest, WholeFilesAreSearchedToTheirLastRecord) {
  // 12 000 records of three lines; the word only in records 2 and 11 999, whose header
  // stands on line 35 996, far past line 16383.
  std::string file = "\r\n";
  for (int r = 1; r <= 12000; ++r)
    file += "Record - " + std::to_string(r) + " \r\n\r\n" +
            (r == 2 || r == 11999 ? "a needle" : "hay") + "\r\n";
  dir.Write("big.PRO", file);
  const std::string keys = "{AltC}big.PRO{Enter}needle{Enter}{Enter}{Enter}{Enter}hits.txt{Enter}";
  const std::string two = "Record - 2 \r\n\r\na needle\r\n";
  app.limits = kWholeFileLimits;
  EXPECT_FALSE(Run(keys, [&] { SelectRecords(app); }));
  EXPECT_EQ(dir.Read("hits.txt"), two + "Record - 11999 \r\n\r\na needle\r\n");
  app.limits = kMainProgramLimits;
  EXPECT_FALSE(Run(keys, [&] { SelectRecords(app); }));
  EXPECT_EQ(dir.Read("hits.txt"), two);
}

TEST_F(SelectorScreenTest, TermFieldsFollowTheirRules) {
  struct Case {
    const char* keys;
    int row, col;  // the field asked next
  };
  const Case cases[] = {
      {"{Enter}", 11, 4},                           // nest 1 needs a term
      {"ta x{Enter}", 11, 4},                       // a blank empties the field
      {"tax{Enter}", 13, 4},                        // on to term 2
      {"tax{Enter}{Enter}", 11, 32},                // an empty term ends its nest
      {"tax{Enter}{Enter}{Enter}", 11, 58},         // and nest 2 too
      {"tax{Enter}{Enter}{Enter}{Enter}", 17, 58},  // after nest 3 the select file
      {"tax{Enter}a{Enter}b{Enter}", 11, 32},       // term 3 of nest 1 leads to nest 2
      {"{Up}", 11, 4},                              // back on nest 1 term 1 stays there
      {"tax{Enter}duty{Enter}{Up}", 13, 4},         // back to the previous term of the nest
      {"tax{Enter}duty{Enter}{Up}{Up}", 11, 4},
      {"tax{Enter}{Enter}soil{Enter}{Enter}{Up}", 11, 32},        // to the last term typed
      {"tax{Enter}{Enter}{Enter}{Enter}{Up}", 11, 4},             // from the select file too
      {"tax{Enter}{Enter}{Enter}{Enter}REC.pro{Enter}", 17, 58},  // the record file: refused
      {"tax{Enter}{Enter}{Enter}{Enter}./rec.PRO{Enter}", 17, 58},
      {"tax{Enter}{Enter}{Enter}{Enter}{F5}", 17, 58},  // a function key starts no search
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_FALSE(Select(c.keys));
    EXPECT_EQ(Cursor(), std::make_pair(c.row, c.col));
  }
  EXPECT_FALSE(Select("ta x{Enter}"));
  EXPECT_TRUE(HasText(11, 4, std::string(20, ' ')));  // asked again, empty
  EXPECT_FALSE(Select("ta x{Enter}a{Enter}"));
  EXPECT_TRUE(HasText(11, 4, "a "));
  // Leaving a term of a nest empty backwards clears the terms after it.
  EXPECT_FALSE(Select("tax{Enter}duty{Enter}levy{Enter}{Up}{Up}{AltC}{Up}"));
  EXPECT_TRUE(HasText(13, 4, Empty()));
  EXPECT_TRUE(HasText(15, 4, Empty()));
  EXPECT_TRUE(HasText(11, 4, "tax "));
  // An empty first term of nest 2, left backwards, clears its nest.
  EXPECT_FALSE(Select("tax{Enter}{Enter}a{Enter}b{Enter}{Up}{Up}{AltC}{Up}"));
  EXPECT_TRUE(HasText(11, 32, Empty()));
  EXPECT_TRUE(HasText(13, 32, Empty()));
  EXPECT_EQ(Cursor(), std::make_pair(11, 4));
  // The refused select file name is emptied.
  EXPECT_FALSE(Select("tax{Enter}{Enter}{Enter}{Enter}REC.pro{Enter}"));
  EXPECT_TRUE(HasText(17, 58, "            "));
  EXPECT_FALSE(dir.Read("rec.PRO").empty());
}

TEST_F(SelectorScreenTest, AStarAloneAndTheNestTwoRule) {
  // A nest-1 term of only "*" lets no record through.
  EXPECT_FALSE(Select("*{Enter}{Enter}{Enter}{Enter}none.sel{Enter}"));
  EXPECT_EQ(dir.Read("none.sel"), "");
  EXPECT_TRUE(dir.Exists("none.sel"));
  // Nest 2 whose first term is only "*" counts as empty: its other terms do not narrow.
  EXPECT_FALSE(Select("soil{Enter}{Enter}*{Enter}wind{Enter}{Enter}{Enter}s.sel{Enter}"));
  const std::string hits = dir.Read("s.sel");
  EXPECT_NE(hits.find("Record - 2 "), std::string::npos);
  EXPECT_NE(hits.find("Record - 4 "), std::string::npos);
}

TEST_F(SelectorScreenTest, EscAndF7LeaveFromEveryField) {
  for (const char* keys : {"{Esc}", "{F7}", "tax{Enter}{Esc}", "tax{Enter}{Enter}{Enter}{F7}",
                           "tax{Enter}{Enter}{Enter}{Enter}{Esc}"}) {
    SCOPED_TRACE(keys);
    EXPECT_TRUE(Select(keys));
    EXPECT_EQ(app.current_record_file, "");
  }
}

TEST_F(SelectorScreenTest, HelpTopicsOfEveryField) {
  std::string help;
  for (int i = 1; i <= 330; ++i) help += "help line " + std::to_string(i) + "\r\n";
  dir.Write("TNVX.HLP", help);
  struct Case {
    const char* keys;
    const char* title;
  };
  const Case cases[] = {
      {"{F1}", " HELP:  Select Records by Key Words "},
      {"{ShiftF10}{F1}", " HELP:  Saved Index File Name "},
      {"{AltC}rec.PRO{Enter}{F1}", " HELP:  First Key Word, First Nest "},
      {"{AltC}rec.PRO{Enter}a{Enter}{F1}", " HELP:  Second or Third Key Word, First Nest "},
      {"{AltC}rec.PRO{Enter}a{Enter}b{Enter}{F1}", " HELP:  Second or Third Key Word, First Nest "},
      {"{AltC}rec.PRO{Enter}a{Enter}{Enter}{F1}", " HELP:  First Key Word, Second Nest "},
      {"{AltC}rec.PRO{Enter}a{Enter}{Enter}b{Enter}{F1}",
       " HELP:  Second or Third Key Word, Second Nest "},
      {"{AltC}rec.PRO{Enter}a{Enter}{Enter}{Enter}{F1}", " HELP:  First Key Word, Third Nest "},
      {"{AltC}rec.PRO{Enter}a{Enter}{Enter}{Enter}b{Enter}{F1}",
       " HELP:  Second or Third Key Word, Third Nest "},
      {"{AltC}rec.PRO{Enter}a{Enter}{Enter}{Enter}{Enter}{F1}", " HELP:  Select File "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_FALSE(Run(c.keys, [&] { SelectRecords(app); }));
    EXPECT_TRUE(HasText(7, 5, c.title));
  }
}

TEST_F(SelectorScreenTest, UsesALoadedIndexAndRefusesTheWrongMessageFiles) {
  EXPECT_TRUE(Select("{Esc}"));
  ASSERT_TRUE(dir.Exists("rec.ndx"));
  const int bells = term.bells;
  EXPECT_FALSE(Run("{ShiftF10}rec{Enter}{Enter}", [&] { SelectRecords(app); }));
  EXPECT_TRUE(HasText(7, 3, " Choose Selection Terms "));
  EXPECT_EQ(term.bells, bells + 1);
  EXPECT_FALSE(Run("{ShiftF10}none{Enter}", [&] { SelectRecords(app); }));
  EXPECT_TRUE(HasText(12, 45, "NONE.NDX does not exist in the"));
  EXPECT_TRUE(HasText(13, 45, "current or specified subdirectory"));
  EXPECT_FALSE(Run("{AltC}notes.txt{Enter}", [&] { SelectRecords(app); }));
  EXPECT_TRUE(HasText(12, 45, "The record selector needs a .PRO"));
  EXPECT_TRUE(HasText(13, 45, "file prepared by the filter."));
  dir.Write("plain.PRO", "no records here\r\n");
  EXPECT_FALSE(Run("{AltC}plain.PRO{Enter}", [&] { SelectRecords(app); }));
  EXPECT_TRUE(HasText(12, 45, "PLAIN.PRO holds no records"));
}

TEST_F(SelectorScreenTest, ASelectFileThatCannotBeWrittenLeavesNothingAndClaimsNothing) {
  dir.Write("old.sel", "older selection");
  // Cannot be created: the error box, then the name is asked again with the terms kept.
  SetFaultHook([](FileOp op, const std::string& path) {
    return op == FileOp::Create && path.ends_with(".sel") ? EACCES : 0;
  });
  EXPECT_FALSE(Select("tax{Enter}{Enter}{Enter}{Enter}old.sel{Enter}"));
  EXPECT_TRUE(HasText(18, 47, "Error 75 occurred"));
  EXPECT_TRUE(HasText(19, 47, "Access denied"));
  EXPECT_FALSE(Select("tax{Enter}{Enter}{Enter}{Enter}old.sel{Enter}x"));
  EXPECT_EQ(Cursor(), std::make_pair(17, 58));
  EXPECT_TRUE(HasText(11, 4, "tax "));
  // A full disk while writing: no tune, the older file as it was, the first screen again.
  SetFaultHook([](FileOp op, const std::string& path) {
    return op == FileOp::Write && path.ends_with(".sel") ? ENOSPC : 0;
  });
  const int bells = term.bells;
  EXPECT_FALSE(Select("tax{Enter}{Enter}{Enter}{Enter}old.sel{Enter}"));
  EXPECT_TRUE(HasText(18, 47, "Error 61 occurred"));
  EXPECT_FALSE(Select("tax{Enter}{Enter}{Enter}{Enter}old.sel{Enter}x"));
  EXPECT_TRUE(HasText(10, 45, ".PRO "));
  SetFaultHook({});
  EXPECT_EQ(term.bells, bells + 2);  // only the two indexing tunes
  EXPECT_EQ(dir.Read("old.sel"), "older selection");
}

// The select file is in place, but its folder could not be synced: the box
// says the file was written.
TEST_F(SelectorScreenTest, ASelectFileWrittenButItsFolderNotSyncedIsToldSo) {
  bool renamed = false;
  SetFaultHook([&](FileOp op, const std::string& path) {
    if (op == FileOp::Rename && path.ends_with("hits.sel")) renamed = true;
    const bool folder = path == "." || path.ends_with("/");
    return op == FileOp::Sync && renamed && folder ? EIO : 0;
  });
  EXPECT_FALSE(Select("tax{Enter}{Enter}{Enter}{Enter}hits.sel{Enter}"));
  SetFaultHook({});
  EXPECT_TRUE(HasText(15, 47, "Error 57 occurred")) << Dump();
  EXPECT_TRUE(HasText(17, 47, "hits.sel"));
  EXPECT_TRUE(HasText(18, 47, "The file was written, but its"));
  EXPECT_TRUE(HasText(20, 47, "disk yet."));
  EXPECT_TRUE(HasText(21, 47, "Press any key to continue ..."));
  EXPECT_TRUE(dir.Exists("hits.sel"));
}

TEST_F(SelectorScreenTest, SaysWhileAHitRecordIsWritten) {
  // A hit record larger than the writer's block goes out while it is copied: the screen
  // says so then, and row 21 is blank from column 45 again afterwards.
  std::string big = "Record - 1 \r\n\r\n";
  for (int i = 1; i <= 1000; ++i) big += "TI- tax " + std::string(100, 'x') + "\r\n";
  dir.Write("rec.PRO", big + "Record - 2 \r\n\r\nnothing\r\n");
  std::string seen;
  SetFaultHook([&](FileOp op, const std::string& path) {
    if (op == FileOp::Write && path.find(".sel") != std::string::npos && seen.empty())
      seen = TextAt(21, 45, 23);
    return 0;
  });
  EXPECT_FALSE(Select("tax{Enter}{Enter}{Enter}{Enter}big.sel{Enter}"));
  EXPECT_EQ(seen, "Writing hit record line");
  EXPECT_EQ(dir.Read("big.sel"), big);
}

TEST_F(SelectorScreenTest, ARecordFileChangedSinceItWasIndexedWritesNoSelectFile) {
  // The saved index fits the file when it is accepted; the file is cut in place inside
  // record 4 before the search reads it (when the select file is created). A long last
  // record makes the file larger than the reader's block, so the search reads the disk.
  std::string padded = kRecords + "Record - 5 \r\n";
  for (int i = 0; i < 9000; ++i) padded += "padding line\r\n";
  dir.Write("rec.PRO", padded);
  EXPECT_TRUE(Select("{Esc}"));
  dir.Write("old.sel", "older selection");
  SetFaultHook([&](FileOp op, const std::string& path) {
    if (op == FileOp::Create && path.ends_with(".sel"))
      dir.Write("rec.PRO", kRecords.substr(0, kRecords.find("a review")));
    return 0;
  });
  const std::string keys =
      "{ShiftF10}rec{Enter}{Enter}soil{Enter}{Enter}{Enter}{Enter}old.sel{Enter}";
  EXPECT_FALSE(Run(keys, [&] { SelectRecords(app); }));
  EXPECT_TRUE(HasText(18, 47, "The record file has changed"));
  EXPECT_TRUE(HasText(19, 47, "since it was indexed:"));
  dir.Write("rec.PRO", padded);
  EXPECT_FALSE(Run(keys + "x", [&] { SelectRecords(app); }));
  EXPECT_TRUE(HasText(10, 45, ".PRO "));
  EXPECT_EQ(dir.Read("old.sel"), "older selection");
}

TEST_F(SelectorScreenTest, AnIndexSavedBeforeARecordLostALineIsRefusedAndOnlyTheRecordIsWritten) {
  EXPECT_TRUE(Select("{Esc}"));
  // Two lines of record 3 joined: their CR LF became two blanks, so the file's size and
  // every header's place in it stay as they were.
  std::string bytes = kRecords;
  bytes.replace(bytes.find("quality\r\n") + 7, 2, "  ");
  dir.Write("rec.PRO", bytes);
  EXPECT_FALSE(Run("{ShiftF10}rec{Enter}{Enter}", [&] { SelectRecords(app); }));
  EXPECT_TRUE(HasText(12, 45, "REC.NDX cannot be used:"));
  EXPECT_TRUE(HasText(13, 45, "it does not fit the record file."));
  EXPECT_FALSE(Run("{ShiftF10}rec{Enter}{Enter}xwind{Enter}{Enter}{Enter}{Enter}wind.sel{Enter}",
                   [&] { SelectRecords(app); }));
  EXPECT_EQ(dir.Read("wind.sel"), "Record - 3 \r\n\r\nTI- Soil quality  AB- wind damage\r\n\r\n");
}

TEST_F(SelectorScreenTest, ATypedSelectFileNameIsUtf8OnDisk) {
  EXPECT_FALSE(Select("tax{Enter}{Enter}{Enter}{Enter}s\x82l.txt{Enter}"));
  EXPECT_EQ(dir.Read("s\u00e9l.txt"), "\r\nRecord - 1 \r\n\r\nTI- Tax reform\r\n\r\n");
}

}  // namespace
}  // namespace tnvx
