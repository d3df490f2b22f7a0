// tnvx export checked by readers nobody here wrote: Debian's bibutils
// (bib2xml) and pandoc read the BibTeX and CSL-JSON files, without a
// warning, and find every record with its title, authors and year.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/batch_run.h"
#include "support/program_copy.h"

namespace tnvx::testing {
namespace {

namespace fs = std::filesystem;

// The JSON strings after `"key": ` in a text pandoc wrote (one key a line),
// as written (escapes kept).
std::vector<std::string> JsonValues(const std::string& json, const std::string& key) {
  std::vector<std::string> found;
  // The opening quote of the value is part of the pattern, so numbers, lists and objects under the
  // same key are passed over.
  const std::string open = "\"" + key + "\": \"";
  for (size_t at = json.find(open); at != std::string::npos; at = json.find(open, at)) {
    at += open.size();
    // A backslash moves the scan two characters on, so an escaped quote does not end the value:
    // from a \"b\" c the whole text is returned, backslashes included. Callers must therefore
    // write expected values in escaped form.
    size_t end = at;
    while (end < json.size() && json[end] != '"') end += json[end] == '\\' ? 2 : 1;
    found.push_back(json.substr(at, end - at));
  }
  return found;
}

// The years of "date-parts" in order.
std::vector<std::string> Years(const std::string& json) {
  std::vector<std::string> years;
  for (size_t at = json.find("\"date-parts\""); at != std::string::npos;
       at = json.find("\"date-parts\"", at + 1)) {
    // Whichever comes first decides: [[1991]] gives "1991", while an empty list reaches the
    // bracket and gives "". The empty entry keeps its place, so two lists of years still line up
    // record by record.
    const size_t digit = json.find_first_of("0123456789]", at);
    years.push_back(json[digit] == ']' ? "" : json.substr(digit, 4));
  }
  return years;
}

// The readers are started in the work directory, so tests can pass them the same bare file names
// they give to tnvx.
class BatchExportTest : public BatchProgramTest {
 protected:
  BatchExportTest() { here_.dir = copy_.work(); }

  // A reader's run: status 0 and nothing on standard error.
  std::string ReaderOutput(const std::vector<std::string>& words) {
    const ChildRun run = RunChild(words, here_);
    EXPECT_EQ(run.status, 0) << words[0] << " (scripts/setup-deps installs it): " << run.err;
    // pandoc can warn and still end with status 0, so the status alone would not show a file it
    // only partly understood.
    EXPECT_EQ(run.err, "") << words[0] << " warned";
    return run.out;
  }
  std::string Bib2xml(const std::string& file) {
    // bib2xml reports what it processed on standard error even when all went well, so
    // ReaderOutput's demand for silence cannot be used for it.
    const ChildRun run = RunChild({"bib2xml", file}, here_);
    EXPECT_EQ(run.status, 0) << "bib2xml (Debian's bibutils): " << run.err;
    EXPECT_NE(run.err.find("Processed"), std::string::npos) << run.err;
    return run.out;
  }
  void Write(const std::string& name, const std::string& bytes) {
    // The stream is a temporary and closes at the end of this statement, so the bytes are in the
    // file before a program is started on it.
    std::ofstream(copy_.work() / name, std::ios::binary) << bytes;
  }

  // Both files read by pandoc give the same titles, authors and years, and
  // those are `titles`, `families`, `years`.
  void SameThroughPandoc(const std::string& bib, const std::string& json,
                         const std::vector<std::string>& titles, size_t records) {
    // Both files are turned into the same format, so the same helpers can read both results.
    // Titles are held to the list given, while family names and years are only held to each other.
    // A caller wanting fixed authors or years has to check them itself.
    const std::string from_bib = ReaderOutput({"pandoc", "-f", "bibtex", "-t", "csljson", bib});
    const std::string from_json = ReaderOutput({"pandoc", "-f", "csljson", "-t", "csljson", json});
    EXPECT_EQ(JsonValues(from_bib, "title"), titles);
    // pandoc reads CSL-JSON strings as CSL's rich text, which makes straight
    // quotes curly; BibTeX's it leaves straight.
    std::vector<std::string> json_titles = JsonValues(from_json, "title");
    for (std::string& t : json_titles) {
      // Each curly quote becomes a backslash and a straight quote, the form JsonValues leaves in
      // the text. The search can restart from the beginning each time because the replacement
      // contains no curly quote.
      for (const std::string_view curly : {"\u201c", "\u201d"}) {
        for (size_t at = t.find(curly); at != std::string::npos; at = t.find(curly))
          t.replace(at, curly.size(), "\\\"");
      }
    }
    EXPECT_EQ(json_titles, titles);
    EXPECT_EQ(JsonValues(from_bib, "family"), JsonValues(from_json, "family"));
    EXPECT_EQ(Years(from_bib), Years(from_json));
    // And the other way: the CSL-JSON file as BibTeX, without a warning.
    const std::string back = ReaderOutput({"pandoc", "-f", "csljson", "-t", "bibtex", json});
    // Every BibTeX entry opens with an at sign, so counting them counts entries. This holds only
    // while no field in the test data contains one. Records without a title count here though they
    // add nothing to the titles.
    size_t entries = 0;
    for (size_t at = back.find('@'); at != std::string::npos; at = back.find('@', at + 1))
      ++entries;
    EXPECT_EQ(entries, records);
  }

  ChildOptions here_;
};

TEST_F(BatchExportTest, TheTaggedSampleAsBibtexAndCslJson) {
  copy_.CopySample("tagged.cap");
  ASSERT_EQ(Tnvx({"filter", "tagged.cap"}).status, 0);
  // Without -o the output takes the input's name with the format's own extension, hence tagged.BIB
  // here and tagged.JSON below. The second call also covers the option after the file and joined
  // by an equals sign.
  ChildRun run = Tnvx({"export", "--format", "bibtex", "tagged.PRO"});
  ASSERT_EQ(run.status, 0) << run.err;
  run = Tnvx({"export", "tagged.PRO", "--format=csl-json", "-v"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "tnvx export: tagged.PRO: 5 CSL-JSON records written to tagged.JSON\n");
  const std::string bib = ReadFile(copy_.work() / "tagged.BIB");
  EXPECT_TRUE(bib.starts_with("% Encoding: UTF-8")) << bib;
  // The key is made of the first author's family name, the year and a word of the title, in lower
  // case.
  EXPECT_NE(bib.find("@article{vantongeren1991mass,\r\n"), std::string::npos) << bib;
  EXPECT_NE(bib.find("  author = {Vantongeren, Pieter and Okafor, Ngozi and Lindqvist, Maj},"),
            std::string::npos);
  EXPECT_NE(bib.find("@phdthesis{whitcombe1990paper,"), std::string::npos);

  const std::string mods = Bib2xml("tagged.BIB");
  const std::vector<std::string> records = Between(mods, "<mods ID=", "</mods>");
  // A fatal check, because the loop below uses each record's position to index two tables of five
  // rows.
  ASSERT_EQ(records.size(), 5u);
  const std::vector<std::string> families[] = {{"Vantongeren", "Okafor", "Lindqvist"},
                                               {"Harrowgate"},
                                               {"Duarte", "Baptiste"},
                                               {"Whitcombe"},
                                               {"Seng", "Abernethy"}};
  const char* const years[] = {"1991", "1992", "1993", "1990", "1994"};
  for (size_t i = 0; i < records.size(); ++i) {
    // Failures inside the loop then name the record, counted from 1 as in the record file.
    SCOPED_TRACE(i + 1);
    EXPECT_FALSE(Between(records[i], "<title>", "</title>").empty());
    EXPECT_EQ(Between(records[i], "<namePart type=\"family\">", "</namePart>"), families[i]);
    EXPECT_EQ(Between(records[i], "<dateIssued>", "</dateIssued>"),
              std::vector<std::string>{years[i]});
  }
  // The journal's citation came apart into its fields.
  EXPECT_NE(records[0].find("<detail type=\"volume\"><number>12</number></detail>"),
            std::string::npos);
  EXPECT_NE(records[0].find("<start>141</start>"), std::string::npos);

  SameThroughPandoc(
      "tagged.BIB", "tagged.JSON",
      {"Mass deacidification of bound volumes: results of a five-year trial",
       "The care of paper collections", "Alkaline reserves in treated newsprint",
       "Paper permanence and the chemistry of sizing", "A field guide to brittle books"},
      5);
  // RIS through export is tnvx ris.
  ASSERT_EQ(Tnvx({"export", "--format", "ris", "tagged.PRO", "-o", "export.ris"}).status, 0);
  ASSERT_EQ(Tnvx({"ris", "tagged.PRO"}).status, 0);
  EXPECT_EQ(ReadFile(copy_.work() / "export.ris"), ReadFile(copy_.work() / "tagged.RIS"));
}

TEST_F(BatchExportTest, HostileFieldsComeThroughReadable) {
  // 102,400 characters on one line, enough to show a field that is cut at some fixed length on its
  // way through export or the reader.
  const std::string huge(100 * 1024, 'x');
  // Record 1 mixes characters special to BibTeX, control bytes in a name, an author with "and" in
  // it and a tag without a value. Record 2 is empty, and record 3 has an empty title and a line
  // without a tag. Record 4 repeats the author, year and title that form record 1's key, so the
  // two keys would collide.
  Write("hostile.PRO",
        "Record - 1 \r\n\r\n"
        "TI- Braces {open and }close, 50% & #1 under_score back\\slash \"quoted\" $5 ^ ~\r\n"
        "AU- O'Brien, Se\x01\x7f\x1b[31mn; Smith and Sons; Doe J\r\n"
        "PY- 1991\r\n"
        "XX- \r\n"
        "AB- " +
            huge +
            "\r\n\r\n"
            "Record - 2 \r\n\r\n"
            "Record - 3 \r\n\r\n"
            "TI- \r\n\r\n"
            "just text, no tag\r\n"
            "Record - 4 \r\n\r\n"
            "TI- Braces {open and }close, 50% & #1 under_score back\\slash \"quoted\" $5 ^ ~\r\n"
            "AU- O'Brien, Sean\r\n"
            "PY- 1991\r\n");
  ASSERT_EQ(Tnvx({"export", "--format", "bibtex", "hostile.PRO", "-o", "h.bib"}).status, 0);
  ASSERT_EQ(Tnvx({"export", "--format", "csl-json", "hostile.PRO", "-o", "h.json"}).status, 0);
  const std::string bib = ReadFile(copy_.work() / "h.bib");
  // Keys stay unique: the second of the two alike gets "a".
  EXPECT_NE(bib.find("{obrien1991braces,"), std::string::npos) << bib.substr(0, 600);
  EXPECT_NE(bib.find("{obrien1991bracesa,"), std::string::npos);
  // Records 2 and 3 have no author, year or title to build a key from. Both fall back to the same
  // word, and the rule for equal keys separates them as well.
  EXPECT_NE(bib.find("{anon,"), std::string::npos);
  EXPECT_NE(bib.find("{anona,"), std::string::npos);
  // The cast matters: bytes of UTF-8 text above 127 would be negative in a signed char and fail
  // the comparison. Below 32 only the two line-end characters may remain.
  for (const char c : bib)
    EXPECT_TRUE(static_cast<unsigned char>(c) >= 32 || c == '\r' || c == '\n') << int(c);

  const std::string mods = Bib2xml("h.bib");
  const std::vector<std::string> records = Between(mods, "<mods ID=", "</mods>");
  // Records with nothing in them must still be exported, so four are expected and not two.
  ASSERT_EQ(records.size(), 4u);
  const std::vector<std::string> titles = Between(records[0], "<title>", "</title>");
  ASSERT_FALSE(titles.empty());
  // The title is checked in pieces, which leaves out the characters whose form depends on the
  // reader. The ampersand is looked for as XML writes it.
  for (const std::string piece : {"{open", "}close", "50%", "&amp;", "#1", "under_score", "$5"})
    EXPECT_NE(titles[0].find(piece), std::string::npos) << piece << " in " << titles[0];
  // BibTeX separates authors by the word "and", so "Smith and Sons" would become two people if it
  // were not protected. It is missing from the family names here and must appear below as one
  // undivided name.
  EXPECT_EQ(Between(records[0], "<namePart type=\"family\">", "</namePart>"),
            (std::vector<std::string>{"O\u2019Brien", "Doe"}));  // the reader's apostrophe
  EXPECT_NE(records[0].find("<namePart>Smith and Sons</namePart>"), std::string::npos);
  EXPECT_NE(records[0].find(huge), std::string::npos);  // the 100 KB abstract whole

  // This is the title as JSON text, with the backslash and the quotes escaped, because JsonValues
  // does not undo escapes. The caret of the input is expected as a comma.
  const std::string title =
      "Braces {open and }close, 50% & #1 under_score back\\\\slash \\\"quoted\\\" $5 , ~";
  // Two titles against four records: the untitled ones yield no title but must still become
  // entries.
  SameThroughPandoc("h.bib", "h.json", {title, title}, 4);
}

TEST_F(BatchExportTest, SeveralInputsOneOutputAndRefusals) {
  copy_.CopySample("tagged.cap");
  copy_.CopySample("capture.txt");
  ASSERT_EQ(Tnvx({"filter", "tagged.cap", "capture.txt"}).status, 0);
  Write("empty.PRO", "no records\r\n");
  ChildRun run = Tnvx({"export", "--format", "csl-json", "tagged.PRO", "capture.PRO", "-o", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The five records of tagged.PRO and ten of capture.PRO, in one output.
  EXPECT_EQ(JsonValues(run.out, "id").size(), 15u);
  Write("both.json", run.out);
  // Reading the result back shows that records from two inputs form one valid JSON document, not
  // two placed end to end.
  ReaderOutput({"pandoc", "-f", "csljson", "-t", "bibtex", "both.json"});

  // Each to its own file; one without records is refused, the others written.
  run = Tnvx({"export", "--format", "bibtex", "tagged.PRO", "empty.PRO", "capture.PRO"});
  // The file without records stands between two good ones, so capture.BIB exists only if the run
  // goes on after the refusal. The status still reports the failure.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "tnvx export: empty.PRO: holds no records (no \"Record -\" line); no BibTeX written\n");
  EXPECT_TRUE(fs::exists(copy_.work() / "tagged.BIB"));
  EXPECT_TRUE(fs::exists(copy_.work() / "capture.BIB"));
  EXPECT_FALSE(fs::exists(copy_.work() / "empty.BIB"));
  // An output that is an input, under any name, is never written.
  const std::string before = ReadFile(copy_.work() / "tagged.PRO");
  // The link leads to the second input, so comparing the output with the first input alone, or by
  // name, would miss it.
  fs::create_symlink("tagged.PRO", copy_.work() / "link.bib");
  run = Tnvx({"export", "--format", "bibtex", "capture.PRO", "tagged.PRO", "-o", "link.bib"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "tnvx export: link.bib: is the same file as the input tagged.PRO; nothing is "
            "written\n");
  EXPECT_EQ(ReadFile(copy_.work() / "tagged.PRO"), before);
  // A full disk leaves nothing behind.
  ChildOptions full;
  full.file_size_limit = 2048;
  run = Tnvx({"export", "--format", "csl-json", "tagged.PRO", "-o", "full.json"}, full);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tnvx export: full.json: Error 61 occurred: Disk is full\n");
  // Output that reached the limit must be removed, or a cut-off file could be taken for a complete
  // export.
  EXPECT_FALSE(fs::exists(copy_.work() / "full.json"));
  // An input the user may not read.
  fs::permissions(copy_.work() / "capture.PRO", fs::perms::owner_read | fs::perms::owner_write);
  ChildOptions nobody;
  nobody.prefix = AsNobody();
  fs::permissions(copy_.work(), fs::perms::all);
  // The other user gets a readable copy of the map through --map, so the run does not depend on
  // access to the installed one.
  fs::copy_file(copy_.install() / "ris_map.txt", copy_.work() / "map.txt");
  fs::permissions(copy_.work() / "map.txt", fs::perms::all);
  run = Tnvx({"export", "--format", "bibtex", "--map", "map.txt", "capture.PRO", "-o", "x.bib"},
             nobody);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tnvx export: capture.PRO: Error 75 occurred: Access denied\n");
  EXPECT_FALSE(fs::exists(copy_.work() / "x.bib"));
}

}  // namespace
}  // namespace tnvx::testing
