/*
 * Checks how duplicate records are found and dropped, from the keys made of single titles, pages
 * and DOIs up to whole files written without their duplicates. The tags to read come from
 * data/ris_map.txt; with them each record of a file is turned into a key, and one finder decides
 * the keys in the order they are added. Its decisions are numbered through all the files of a run,
 * so the writing tests must hand each file the stretch of decisions that belongs to its records.
 * The labelled test scores the same path on generated records whose duplicates are known.
 */
#include "records/dedup_engine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "records/rewrite_test_support.h"
#include "support/labelled_records.h"

namespace tnvx {
namespace {

using testing::Lines;

// Reads the table from the source tree once, at the first call, and keeps it until the program
// ends, so references to it stay good. A change to data/ris_map.txt can therefore change the
// verdicts expected below.
const FieldTable& ShippedTable() {
  static const FieldTable table = [] {
    std::ifstream in(std::string(TNVX_SOURCE_DIR) + "/data/ris_map.txt", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    FieldTable t;
    FieldTableError error;
    // An ASSERT cannot stand in a lambda that returns a value. A table that does not parse fails
    // the test that called first; later tests go on with whatever was parsed.
    EXPECT_TRUE(ParseFieldTable(text, t, error)) << error.line << ": " << error.what;
    return t;
  }();
  return table;
}

// Built once from the shipped table; the first call here also loads that table.
const MatchTags& Tags() {
  static const MatchTags tags = MatchTagsOf(ShippedTable());
  return tags;
}

// Every record of the files, decided in turn.
struct Decided {
  // One finder for all the files, so a record can be a duplicate of one in an earlier file.
  DuplicateFinder finder;
  std::vector<int64_t> records;  // per file
};

// Adds the keys file after file. The index of a decision runs on across files: after a first file
// of two records, the first record of the second file has decision 2.
void Decide(const std::vector<std::string>& files, Decided& run) {
  for (size_t f = 0; f < files.size(); ++f) {
    MemoryLineSource in(files[f]);
    const KeyScanResult scan = ScanRecordKeys(in, Tags(), [&](RecordKey& key) {
      // The scan is handed lines and tags only, so the file's index has to be put in the key here,
      // before the finder gets it.
      key.file = static_cast<int32_t>(f);
      run.finder.Add(key);
    });
    run.records.push_back(scan.records);
  }
}

// Gives a header, a blank line, the fields and a closing blank line: one field makes four lines.
// Because of the closing blank line, records can simply be joined into one file with +.
std::string Record(int number, const std::vector<std::string>& fields) {
  std::vector<std::string> lines = {"Record - " + std::to_string(number) + " ", ""};
  lines.insert(lines.end(), fields.begin(), fields.end());
  lines.push_back("");
  return Lines(lines);
}

// The verdict on the second record, given after the first.
Decision Second(const std::vector<std::string>& first, const std::vector<std::string>& second) {
  Decided run;
  Decide({Record(1, first), Record(1, second)}, run);
  // Each file holds one record, so index 1 is the second file's. The decision is returned by
  // value, as the finder ends with this function.
  return run.finder.decisions()[1];
}

TEST(DedupNormalTest, TitlesThatAreOneAndTitlesThatAreNot) {
  struct Case {
    std::string a, b;
    bool same_full, same_main;
  };
  // Accented letters fold to plain ones whether they come as a PC byte, as UTF-8 or as an entity;
  // case, punctuation, runs of blanks and a leading article make no difference either.
  const std::vector<Case> cases = {
      {"Mass deacidification of bound volumes", "MASS DEACIDIFICATION OF BOUND VOLUMES.", true,
       true},
      {"Caf\x82 culture at the counter", "Cafe culture at the counter", true, true},  // PC byte
      {"Caf\xc3\xa9 culture at the counter", "Caf&eacute; culture at the counter", true, true},
      {"Na&#239;ve readers", "Naive readers", true, true},
      {"A five-year trial of storage", "Five year trial of storage", true, true},
      {"The care of paper", "Care of paper", true, true},
      {"Dr. Smith's   storage rooms", "Dr Smiths storage rooms", true, true},
      {"Bound volumes: results of a trial", "Bound volumes - results of a trial", true, true},
      // "A-levels" keeps its "A": no article there.
      {"A-levels in rural schools", "Levels in rural schools", false, false},
      {"Bound volumes: results of a trial", "Bound volumes", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " | " + c.b);
    const TitleKey a = TitleKeyOf(c.a, "");
    const TitleKey b = TitleKeyOf(c.b, "");
    // Compares the outcome of the comparison with the one expected, so the same line checks titles
    // that must match and titles that must not.
    EXPECT_EQ(a.full == b.full, c.same_full);
  }
  // The main title is what stands before the subtitle.
  EXPECT_EQ(TitleKeyOf("Bound volumes: results of a trial", "").main,
            TitleKeyOf("Bound volumes", "").full);
  EXPECT_TRUE(TitleKeyOf("Bound volumes: results", "").subtitle);
  // With nothing before the colon there is no main title for a subtitle to follow.
  EXPECT_FALSE(TitleKeyOf(": results", "").subtitle);
  // An empty title and one of punctuation alone both give 0. Two such keys are equal, so 0 has to
  // be taken as "no title" and not as a match.
  EXPECT_EQ(TitleKeyOf("", "").full, 0u);
  EXPECT_EQ(TitleKeyOf(" -- ", "").full, 0u);
}

TEST(DedupNormalTest, KindsPartsAndCommonTitles) {
  struct Case {
    std::string title, type;
    RecordKind kind;
    uint16_t part;
    bool weak;
  };
  // The kind may come from the title's opening words, from a closing citation in brackets or from
  // the document type alone. "Correction to:" marks an erratum, but "Correction of spinal
  // deformity" is a paper. Part numbers are read in Roman or Arabic figures, and 0 means no part.
  const std::vector<Case> cases = {
      {"Mass deacidification of bound volumes", "Journal article", RecordKind::kPaper, 0, false},
      {"Erratum: Mass deacidification of bound volumes", "", RecordKind::kErratum, 0, false},
      {"Mass deacidification of bound volumes", "Erratum", RecordKind::kErratum, 0, false},
      {"Correction to: Mass deacidification", "", RecordKind::kErratum, 0, false},
      {"Correction of spinal deformity in adults", "", RecordKind::kPaper, 0, false},
      {"Mass deacidification of bound volumes (vol 12, pg 141, 1991)", "", RecordKind::kErratum, 0,
       false},
      {"Retraction notice: storage of paper", "", RecordKind::kRetraction, 0, false},
      {"Comment on \"Mass deacidification of bound volumes\"", "", RecordKind::kComment, 0, false},
      {"Reply to the comment on Mass deacidification", "", RecordKind::kReply, 0, false},
      {"Response to Smith on bound volumes", "", RecordKind::kReply, 0, false},
      {"Bound volumes: Part II", "", RecordKind::kPaper, 2, false},
      {"Bound volumes, part 3: the bindings", "", RecordKind::kPaper, 3, false},
      {"The parts of a bound volume", "", RecordKind::kPaper, 0, false},
      {"Editorial", "", RecordKind::kPaper, 0, true},
      {"Letters to the editor", "", RecordKind::kPaper, 0, true},
      {"Paper storage", "", RecordKind::kPaper, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const TitleKey k = TitleKeyOf(c.title, c.type);
    EXPECT_EQ(k.kind, c.kind);
    EXPECT_EQ(k.part, c.part);
    EXPECT_EQ(k.weak, c.weak);
  }
}

TEST(DedupNormalTest, PagesDoisAndEntities) {
  // A shortened last page takes its missing leading digits from the first: in "1201-13" the "12"
  // of 1201 goes before "13", giving 1213. A last page that is already longer, as in "99-101",
  // stays as it is, and a single page leaves the last one empty.
  const std::vector<std::tuple<std::string, std::string, std::string>> pages = {
      {"123-9", "123", "129"},      {"123-129", "123", "129"},
      {"pp. 141-59", "141", "159"}, {"1201-13", "1201", "1213"},
      {"e123", "e123", ""},         {"S12-S19", "s12", "s19"},
      {"99-101", "99", "101"},      {"", "", ""}};
  for (const auto& [text, first, last] : pages) {
    std::string f, l;
    PageRange(text, f, l);
    EXPECT_EQ(f, first) << text;
    EXPECT_EQ(l, last) << text;
  }
  // The DOI is cut out of the text around it and put in lower case; a closing period goes, while
  // brackets inside it stay. A prefix with no slash and suffix gives an empty string.
  const std::vector<std::pair<std::string, std::string>> dois = {
      {"10.1000/JPC.1991.141", "10.1000/jpc.1991.141"},
      {"https://doi.org/10.1000/jpc.1991.141.", "10.1000/jpc.1991.141"},
      {"doi:10.1000/x(12)3", "10.1000/x(12)3"},
      {"DOI 10.1000/x; see also", "10.1000/x"},
      {"ISBN 910.1000", ""},
      {"10.1000", ""},
  };
  for (const auto& [text, doi] : dois) EXPECT_EQ(NormalDoi(text), doi) << text;
  // The decimal 233 and the hexadecimal E9 both give the two UTF-8 bytes of the same letter. An
  // unknown entity and a lone ampersand are left as they stand.
  EXPECT_EQ(DecodeEntities("a &amp; b &lt;i&gt; &#233;&#xE9; &bogus; &"),
            "a & b <i> \xc3\xa9\xc3\xa9 &bogus; &");
}

TEST(DedupCompareTest, RemovedOnlyOnEvidenceAndNeverAgainstIt) {
  // The year, volume and pages stand only in the SO- citation, so cases with PY-, VO- or PG-
  // fields also check that these are read out of it.
  const std::vector<std::string> paper = {
      "TI- Mass deacidification of bound volumes: results of a five-year trial",
      "AU- Vantongeren, Pieter; Okafor, Ngozi",
      "SO- Journal of Paper Conservation, vol. 12, no. 3 (1991), pp. 141-159",
      "DO- 10.1000/jpc.1991.141"};
  struct Case {
    std::string what;
    std::vector<std::string> other;
    Verdict verdict;
  };
  // Enough agreement gives kDuplicate, but one contradiction, such as another year, initial, page
  // range or DOI, lowers it to kPossible. Another kind, part or title gives kNew, even with the
  // same author and year. The DOI ending in 1412 begins with the paper's whole DOI, so a
  // comparison by prefix would fail here.
  const std::vector<Case> cases = {
      {"another spelling everywhere",
       {"TI- MASS DEACIDIFICATION OF BOUND VOLUMES - RESULTS OF A FIVE YEAR TRIAL.",
        "AU- Vantongeren P; Okafor N", "SO- J Pap Conserv. 1991;12(3):141-59"},
       Verdict::kDuplicate},
      {"the subtitle left out, initials",
       {"TI- Mass deacidification of bound volumes", "AU- Vantongeren, P.", "PY- 1991"},
       Verdict::kDuplicate},
      {"the DOI alone, as a link, with the title",
       {"TI- Mass deacidification of bound volumes", "UR- https://doi.org/10.1000/JPC.1991.141"},
       Verdict::kDuplicate},
      {"no year: title, first author, volume and pages",
       {"TI- Mass deacidification of bound volumes", "AU- Vantongeren, P",
        "SO- Journal of Paper Conservation", "VO- 12", "PG- 141-59"},
       Verdict::kDuplicate},
      {"the same title another year",
       {"TI- Mass deacidification of bound volumes", "AU- Vantongeren, Pieter", "PY- 1993"},
       Verdict::kPossible},
      {"everything else the same, another year (a reprint, a second edition)",
       {"TI- Mass deacidification of bound volumes", "AU- Vantongeren, Pieter",
        "SO- Journal of Paper Conservation, vol. 12, no. 3 (1993), pp. 141-159"},
       Verdict::kPossible},
      {"the same title by others",
       {"TI- Mass deacidification of bound volumes", "AU- Moreau, Lucia", "PY- 1991"},
       Verdict::kPossible},
      {"the first author's initial another",
       {"TI- Mass deacidification of bound volumes", "AU- Vantongeren, K.", "PY- 1991"},
       Verdict::kPossible},
      {"other pages",
       {"TI- Mass deacidification of bound volumes", "AU- Vantongeren, P", "PY- 1991",
        "PG- 200-210"},
       Verdict::kPossible},
      {"another DOI with the same prefix",
       {"TI- Mass deacidification of bound volumes", "AU- Vantongeren, P", "PY- 1991",
        "DO- 10.1000/jpc.1991.1412"},
       Verdict::kPossible},
      {"the title alone", {"TI- Mass deacidification of bound volumes"}, Verdict::kPossible},
      {"an erratum",
       {"TI- Erratum: Mass deacidification of bound volumes", "AU- Vantongeren, P", "PY- 1991"},
       Verdict::kNew},
      {"an erratum by its document type",
       {"TI- Mass deacidification of bound volumes", "AU- Vantongeren, P", "PY- 1991",
        "DT- Erratum"},
       Verdict::kNew},
      {"a reply",
       {"TI- Reply to comments on Mass deacidification of bound volumes", "AU- Vantongeren, P",
        "PY- 1991"},
       Verdict::kNew},
      {"part II",
       {"TI- Mass deacidification of bound volumes: Part II", "AU- Vantongeren, P", "PY- 1991"},
       Verdict::kNew},
      {"another paper",
       {"TI- Alkaline reserves in newsprint", "AU- Vantongeren, P", "PY- 1991"},
       Verdict::kNew},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case gets a finder of its own, so no case is compared with the one before it.
    EXPECT_EQ(Second(paper, c.other).verdict, c.verdict);
  }
  // A common title needs the place as well.
  const std::vector<std::string> editorial = {
      "TI- Editorial", "AU- Hale, W", "PY- 1992",
      "SO- Reference Services Today, vol. 5, no. 1, pp. 1-2"};
  EXPECT_EQ(Second(editorial, editorial).verdict, Verdict::kDuplicate);
  // For an ordinary title the same first author and year are enough, as in the table above; for a
  // common one they stop at kPossible.
  EXPECT_EQ(Second(editorial, {"TI- Editorial", "AU- Hale, W", "PY- 1992"}).verdict,
            Verdict::kPossible);
  EXPECT_EQ(Second(editorial, {"TI- Editorial", "AU- Hale, W", "PY- 1992",
                               "SO- Reference Services Today, vol. 5, no. 2, pp. 101-102"})
                .verdict,
            Verdict::kPossible);
  // Records without fields by their text; a record with fields is never
  // compared with one without.
  EXPECT_EQ(Second({"Some note on  storage."}, {"SOME NOTE ON STORAGE"}).verdict,
            Verdict::kDuplicate);
  EXPECT_EQ(Second({"Some note on storage"}, {"Some other note"}).verdict, Verdict::kNew);
  EXPECT_EQ(Second({"TI- Some note on storage"}, {"Some note on storage"}).verdict, Verdict::kNew);
}

// Records with the same DOI and nothing to back it: possible duplicates, and
// no word of another title where neither has one.
TEST(DedupCompareTest, TheSameDoiWithoutTitlesSaysNoOtherTitle) {
  // One DOI comes from a DO- field and the other from a link in capitals; both reduce to
  // 10.1000/jpc.1991.141.
  const Decision d =
      Second({"DO- 10.1000/jpc.1991.141"}, {"UR- https://doi.org/10.1000/JPC.1991.141"});
  EXPECT_EQ(d.verdict, Verdict::kPossible);
  EXPECT_EQ(d.evidence & kOtherTitle, 0u) << EvidenceText(d.evidence);
  // A title on one side only is no other title either; two titles that differ are.
  EXPECT_EQ(Second({"DO- 10.1000/a.1"}, {"TI- Alkaline reserves", "DO- 10.1000/a.1"}).evidence &
                kOtherTitle,
            0u);
  EXPECT_NE(Second({"TI- Alkaline reserves in newsprint", "DO- 10.1000/a.1"},
                   {"TI- Mass deacidification of bound volumes", "DO- 10.1000/a.1"})
                    .evidence &
                kOtherTitle,
            0u);
}

TEST(DedupCompareTest, EvidenceIsToldInWords) {
  // Title, year and first author share one "same", while the DOI is told apart from them. What
  // speaks against the match follows "but".
  EXPECT_EQ(EvidenceText(kSameDoi | kSameTitle | kSameYear | kSameFirstAuthor),
            "same DOI; same title, year and first author");
  // The flags carry no years, so the two to be shown in brackets are passed separately.
  EXPECT_EQ(EvidenceText(kSameTitle | kOtherYear | kOtherAuthors, 1991, 1993),
            "same title; but another year (1991, 1993), other authors");
}

// The third record has another title than the first, which has no DOI, so only the second record's
// DOI ties it in. As the second is itself removed, the third must name record 0 as the one kept
// and record 1 as the one it matched.
TEST(DedupCompareTest, ADuplicateOfADuplicateNamesTheRecordKept) {
  Decided run;
  Decide({Record(1, {"TI- Storage of bound volumes in rural libraries", "PY- 1990", "AU- Hale, W"}),
          Record(1, {"TI- Storage of bound volumes in rural libraries", "PY- 1990", "AU- Hale, W",
                     "DO- 10.1/x"}) +
              Record(2, {"TI- Storage of bound volumes in country libraries", "DO- 10.1/X",
                         "AU- Hale, Winifred", "PY- 1990"})},
         run);
  const auto& d = run.finder.decisions();
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[1].verdict, Verdict::kDuplicate);
  EXPECT_EQ(d[2].verdict, Verdict::kDuplicate);
  EXPECT_EQ(d[2].other, 0);
  EXPECT_EQ(d[2].via, 1);
}

TEST(DedupLabelledTest, EveryRemovalIsRightAndFewDuplicatesAreLeft) {
  for (const uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const testing::LabelledRecords set = testing::MakeLabelledRecords(3000, 4, seed);
    Decided run;
    Decide(set.files, run);
    std::vector<int> of;
    // Holds, for each record removed, the index of the record it was matched with, and -1 for the
    // others.
    for (const Decision& d : run.finder.decisions())
      of.push_back(d.verdict == Verdict::kDuplicate ? d.via : -1);
    ASSERT_EQ(of.size(), set.work.size());
    const testing::Accuracy a = testing::Score(set, of);
    // Without enough true duplicates in the set, the two checks that follow would prove little: a
    // finder that removed nothing would pass the first.
    EXPECT_GT(a.duplicates, 1000);
    // No wrong removal is allowed, whereas the next check lets a small share of duplicates stay.
    EXPECT_EQ(a.right, a.removed) << "records removed that were not duplicates";
    EXPECT_GE(a.recall(), 0.97) << a.right << " of " << a.duplicates;
  }
}

TEST(DedupWriteTest, RecordsKeptWholeInOrderAndRenumbered) {
  const std::string a =
      Lines({"", "Record - 4 ", "", "TI- Bound volumes in rural libraries", "AU- Hale, W",
             "PY- 1990", "  odd \x01 bytes kept\t", "", "Record - 9 ", "", "TI- Other", ""});
  // LF lines, and a copy of a's first record.
  const std::string b =
      "Record - 1\n\nTI- BOUND VOLUMES IN RURAL LIBRARIES.\nAU- Hale W\n"
      "PY- 1990\n\nRecord - 2\n\nTI- Third\n";
  Decided run;
  Decide({a, b}, run);
  const std::vector<Decision>& d = run.finder.decisions();
  ASSERT_EQ(d.size(), 4u);
  StringSink sink;
  BufferedSink out(sink);
  // Shared by both writes, so the numbering runs on: the first file's records 4 and 9 become 1 and
  // 2, and the one kept from the second becomes 3.
  int64_t number = 0;
  std::vector<std::pair<int64_t, std::string>> titles;
  // Asks for the title of every record, which shows below that removed records have theirs told
  // too.
  const auto wants = [](int64_t) { return true; };
  const auto title = [&](int64_t r, std::string t) { titles.emplace_back(r, std::move(t)); };
  MemoryLineSource in_a(a);
  // The decisions handed over must be those of this file's records, in order: the first two here,
  // the rest for the second file.
  UniqueResult result =
      WriteUniqueRecords(in_a, Tags(), std::span(d).first(2), true, number, out, wants, title);
  EXPECT_TRUE(result.rewrite.ok());
  MemoryLineSource in_b(b);
  result =
      WriteUniqueRecords(in_b, Tags(), std::span(d).subspan(2), false, number, out, wants, title);
  EXPECT_TRUE(result.rewrite.ok());
  // Counts this call alone; the second file's first record is a duplicate and is left out.
  EXPECT_EQ(result.written, 1);
  // Bytes may still wait in the buffer, so it is emptied before the sink is compared.
  ASSERT_TRUE(out.Flush());
  EXPECT_EQ(sink.bytes(),
            Lines({"", "Record - 1", "", "TI- Bound volumes in rural libraries", "AU- Hale, W",
                   "PY- 1990", "  odd \x01 bytes kept\t", "", "Record - 2", "", "TI- Other", "",
                   "Record - 3", "", "TI- Third"}));
  EXPECT_EQ(number, 3);
  ASSERT_EQ(titles.size(), 4u);
  // The record index starts again at 0 in each file. This title belongs to the removed record and
  // comes as it was written, capitals and period included.
  EXPECT_EQ(titles[2], (std::pair<int64_t, std::string>{0, "BOUND VOLUMES IN RURAL LIBRARIES."}));
}

TEST(DedupWriteTest, AFullDiskStopsTheWrite) {
  std::string records;
  for (int r = 1; r <= 3000; ++r)
    records += Record(r, {"TI- Title number " + std::to_string(r) + " of a long series"});
  Decided run;
  Decide({records}, run);
  // The titles differ only by their number, yet none may be dropped. All 3000 title lines, over 34
  // bytes each, then have to be written, more than 100,000 bytes against the sink's 50,000.
  EXPECT_EQ(run.finder.removed(), 0);
  testing::FullSink full(50000, kErrorDiskFull);
  BufferedSink out(full);
  int64_t number = 0;
  MemoryLineSource in(records);
  // Both callbacks are left empty, so the write must also work when nobody asks for titles.
  const UniqueResult result =
      WriteUniqueRecords(in, Tags(), run.finder.decisions(), true, number, out, {}, {});
  EXPECT_EQ(result.rewrite.write_error, kErrorDiskFull);
  // 3000 records of four lines make 12000, so a lower count shows that reading stopped before the
  // end of the input.
  EXPECT_LT(result.rewrite.counters.line_number, 12000);
}

}  // namespace
}  // namespace tnvx
