// tnvx ris checked by a RIS reader nobody here wrote: Debian's bibutils
// (ris2xml) reads the file, and every record comes out as one MODS record
// with its title, authors and keywords.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/batch_run.h"
#include "support/program_copy.h"

namespace tnvx::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kSamples = fs::path(TNVX_SOURCE_DIR) / "samples";

// What a reader finds in one MODS record.
struct Mods {
  std::string title;  // the title, ": " and the subtitle when the reader split one off
  std::vector<std::string> families;
  std::vector<std::string> topics;
  std::vector<std::string> notes;
  std::vector<std::string> genres;  // of the record and of what holds it
};

std::vector<Mods> ReadMods(const std::string& xml) {
  std::vector<Mods> records;
  for (const std::string& body : Between(xml, "<mods ID=", "</mods>")) {
    Mods m;
    // The record's own title comes before any related item (the journal).
    const std::string own = body.substr(0, body.find("<relatedItem"));
    const auto titles = Between(own, "<title>", "</title>");
    const auto subtitles = Between(own, "<subTitle>", "</subTitle>");
    if (!titles.empty()) m.title = titles[0];
    if (!subtitles.empty()) m.title += ": " + subtitles[0];
    m.families = Between(body, "<namePart type=\"family\">", "</namePart>");
    m.topics = Between(body, "<topic>", "</topic>");
    m.notes = Between(body, "<note>", "</note>");
    for (const std::string& genre : Between(body, "<genre authority=", "</genre>"))
      m.genres.push_back(genre.substr(genre.find('>') + 1));
    records.push_back(m);
  }
  return records;
}

class BatchRisTest : public BatchProgramTest {
 protected:
  BatchRisTest() { here_.dir = copy_.work(); }

  // The RIS file as the reader sees it.
  std::vector<Mods> ReaderSees(const std::string& ris) {
    const ChildRun run = RunChild({"ris2xml", ris}, here_);
    EXPECT_EQ(run.status, 0) << "ris2xml (Debian's bibutils; scripts/setup-deps installs it): "
                             << run.err;
    EXPECT_NE(run.err.find("Processed"), std::string::npos) << run.err;
    return ReadMods(run.out);
  }

  ChildOptions here_;
};

TEST_F(BatchRisTest, EveryTaggedRecordComesOutWithItsTitleAuthorsAndKeywords) {
  copy_.CopySample("tagged.cap");
  ASSERT_EQ(Tnvx({"filter", "tagged.cap"}).status, 0);
  const ChildRun run = Tnvx({"ris", "tagged.PRO", "-o", "tagged.ris"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Mods> mods = ReaderSees("tagged.ris");
  const std::vector<Mods> expected = {
      {"Mass deacidification of bound volumes: results of a five-year trial",
       {"Vantongeren", "Okafor", "Lindqvist"},
       {"deacidification", "paper conservation", "bound volumes", "magnesium alkoxide"},
       {"AN- 211-0093-118"},
       {"journal article"}},
      {"The care of paper collections",
       {"Harrowgate"},
       {"paper conservation", "collection care", "storage environments"},
       {"AN- 211-0094-007"},
       {"book"}},
      {"Alkaline reserves in treated newsprint",
       {"Duarte", "Baptiste"},
       {"newsprint", "alkaline reserve", "deacidification"},
       {"AN- 211-0094-212", "CS- National Library of Portugal, Conservation Laboratory"},
       {"conference publication"}},
      {"Paper permanence and the chemistry of sizing",
       {"Whitcombe"},
       {"paper permanence", "sizing", "rosin sizing", "acid migration"},
       {"AN- 211-0094-301"},
       {"thesis"}},
      {"A field guide to brittle books",
       {"Seng", "Abernethy"},
       {"brittle books", "condition surveys"},
       {"AN- 211-0094-355", "DT- Pamphlet"},
       {"journal article"}},
  };
  ASSERT_EQ(mods.size(), expected.size());
  for (size_t i = 0; i < mods.size(); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(mods[i].title, expected[i].title);
    EXPECT_EQ(mods[i].families, expected[i].families);
    EXPECT_EQ(mods[i].topics, expected[i].topics);
    EXPECT_EQ(mods[i].notes, expected[i].notes);
    // The document type as the reader took it from TY.
    ASSERT_EQ(expected[i].genres.size(), 1u);
    EXPECT_NE(std::find(mods[i].genres.begin(), mods[i].genres.end(), expected[i].genres[0]),
              mods[i].genres.end())
        << ::testing::PrintToString(mods[i].genres);
  }
  // The reformatted copy gives the same RIS file.
  ASSERT_EQ(Tnvx({"reformat", "tagged.PRO"}).status, 0);
  ASSERT_EQ(Tnvx({"ris", "tagged.FMT", "-o", "from-fmt.ris"}).status, 0);
  EXPECT_EQ(ReadFile(copy_.work() / "from-fmt.ris"), ReadFile(copy_.work() / "tagged.ris"));
}

TEST_F(BatchRisTest, EveryRecordOfTheSampleCaptureIsOneReference) {
  copy_.CopySample("capture.txt");
  ASSERT_EQ(Tnvx({"filter", "capture.txt"}).status, 0);
  ASSERT_EQ(Tnvx({"ris", "capture.PRO"}).status, 0);
  const std::vector<Mods> mods = ReaderSees("capture.RIS");
  ASSERT_EQ(mods.size(), 10u);
  EXPECT_EQ(mods[0].title, "Automating the small public library: a planning guide");
  EXPECT_EQ(mods[0].families, (std::vector<std::string>{"Marlow", "Quent"}));
  EXPECT_EQ(mods[0].topics,
            (std::vector<std::string>{"library automation", "public libraries", "planning"}));
  // The record cut by a prompt keeps its text as a note.
  EXPECT_EQ(
      mods[9].notes,
      (std::vector<std::string>{"...early AUTOMATION of periodical indexes made KEYWORD..."}));
}

TEST_F(BatchRisTest, AUsersOwnTableAndTablesThatAreRefused) {
  copy_.CopySample("tagged.cap");
  ASSERT_EQ(Tnvx({"filter", "tagged.cap"}).status, 0);
  std::ofstream(copy_.work() / "mine.txt")
      << "# titles and first authors only\nTI T1\nAU A1 each\n";
  ChildRun run = Tnvx({"ris", "--map", "mine.txt", "tagged.PRO", "-o", "mine.ris"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Mods> mods = ReaderSees("mine.ris");
  ASSERT_EQ(mods.size(), 5u);
  EXPECT_EQ(mods[1].title, "The care of paper collections");
  EXPECT_EQ(mods[1].families, std::vector<std::string>{"Harrowgate"});
  EXPECT_TRUE(mods[1].topics.empty());
  // Everything the table does not map is a note, its tag kept.
  EXPECT_NE(std::find(mods[1].notes.begin(), mods[1].notes.end(), "DT- Book"), mods[1].notes.end());

  std::ofstream(copy_.work() / "bad.txt") << "TI TI\n\nAU author each\n";
  run = Tnvx({"ris", "--map", "bad.txt", "tagged.PRO"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.starts_with("tnvx ris: bad.txt:3: bad line: ")) << run.err;
  run = Tnvx({"ris", "--map", "absent.txt", "tagged.PRO"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tnvx ris: absent.txt: Error 53 occurred: File not found\n");
  // Without the installed table nothing is guessed.
  fs::remove(copy_.install() / "ris_map.txt");
  run = Tnvx({"ris", "tagged.PRO"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("ris_map.txt: Error 53 occurred"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(copy_.work() / "tagged.RIS"));
}

}  // namespace
}  // namespace tnvx::testing
