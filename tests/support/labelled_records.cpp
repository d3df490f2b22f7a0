#include "support/labelled_records.h"

#include <algorithm>
#include <array>
#include <random>
#include <string_view>

namespace tnvx::testing {
namespace {

// Plain modulo of the engine's numbers: the same files on every library.
class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  int Below(int n) { return static_cast<int>(engine_() % static_cast<uint32_t>(n)); }
  bool Chance(int percent) { return Below(100) < percent; }
  template <size_t N>
  std::string_view Pick(const std::array<std::string_view, N>& words) {
    return words[static_cast<size_t>(Below(static_cast<int>(N)))];
  }

 private:
  std::mt19937 engine_;
};

constexpr std::array<std::string_view, 48> kWords = {
    "paper",       "conservation", "library",  "catalogue",  "automation",  "storage",
    "acid",        "migration",    "bound",    "volumes",    "newsprint",   "alkaline",
    "reserve",     "survey",       "rural",    "branch",     "circulation", "reading",
    "rooms",       "digital",      "archives", "manuscript", "binding",     "leather",
    "mould",       "humidity",     "light",    "damage",     "repair",      "parchment",
    "ink",         "fading",       "indexing", "periodical", "reference",   "desk",
    "public",      "access",       "systems",  "retrieval",  "county",      "regional",
    "collections", "microfilm",    "copying",  "loans",      "children",    "training"};
// Words with a letter that has an accent in some spellings: the plain word,
// then the accented letter's place and its PC byte and UTF-8 and entity.
struct Accented {
  std::string_view plain;
  size_t at;
  std::string_view pc, utf8, entity;
};
constexpr std::array<Accented, 4> kAccented = {{
    {"cafe", 3, "\x82", "\xc3\xa9", "&eacute;"},
    {"naive", 2, "\x8b", "\xc3\xaf", "&iuml;"},
    {"resume", 1, "\x82", "\xc3\xa9", "&eacute;"},
    {"facade", 2, "\x87", "\xc3\xa7", "&ccedil;"},
}};
constexpr std::array<std::string_view, 40> kFamilies = {
    "Vantongeren", "Okafor",    "Lindqvist", "Harrowgate", "Duarte",  "Baptiste", "Whitcombe",
    "Seng",        "Abernethy", "Marlow",    "Quent",      "Ferrand", "Oduya",    "Brandt",
    "Lisle",       "Hale",      "Kowalski",  "Moreau",     "Tanaka",  "Nguyen",   "Olsen",
    "Castillo",    "Fischer",   "Rossi",     "Novak",      "Haddad",  "Murphy",   "Chen",
    "Ivanova",     "Schmidt",   "Petrov",    "Garcia",     "Jensen",  "Kimura",   "Dubois",
    "Mensah",      "Sato",      "Larsen",    "Silva",      "Wright"};
constexpr std::array<std::string_view, 24> kGiven = {
    "Pieter", "Ngozi", "Maj",    "Elspeth", "Ines",  "Rene", "Arthur",   "Mei",
    "Colin",  "Edith", "Harold", "Grace",   "Tomas", "Anna", "Winifred", "Jan",
    "Ola",    "Kenji", "Lucia",  "Omar",    "Sean",  "Wei",  "Irina",    "Klaus"};
constexpr std::array<std::string_view, 12> kJournals = {
    "Journal of Paper Conservation", "Library Systems Quarterly",  "Regional Library Review",
    "Bulletin of Rural Libraries",   "Archival Science Today",     "Conservation Notes",
    "Reference Services Today",      "Journal of Binding Studies", "Preservation Quarterly",
    "Information Retrieval Letters", "Manuscript Studies",         "Collection Care Review"};

struct Person {
  std::string family, given, second;  // second: a second given name or ""
};

struct Work {
  std::string title;     // with its subtitle
  std::string subtitle;  // "" when none; the part after ": "
  bool article = false;  // begins with "The "
  std::vector<Person> authors;
  int year = 0;
  int journal = 0;
  int volume = 0, issue = 0, first_page = 0, last_page = 0;
  std::string doi;
  std::string type = "Journal article";
  bool fieldless = false;
  std::string text;   // of a record without fields
  int accented = -1;  // which accented word the title holds, -1 none
};

std::string Capitalised(std::string_view w) {
  std::string s(w);
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

std::string Upper(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Titles of distinct works share few words in a row: each is drawn anew.
std::string Words(Random& r, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i > 0) s += ' ';
    s.append(r.Pick(kWords));
  }
  return s;
}

Work NewWork(Random& r, int serial) {
  Work w;
  w.article = r.Chance(20);
  w.title = Capitalised(Words(r, 4 + r.Below(5)));
  // A hyphenated word, spelt with a blank by some services.
  if (r.Chance(30)) w.title += " in a five-year trial";
  if (r.Chance(15)) {
    w.accented = r.Below(static_cast<int>(kAccented.size()));
    w.title += " and the " + std::string(kAccented[static_cast<size_t>(w.accented)].plain);
  }
  // A serial word keeps titles of distinct works apart, as real ones are.
  w.title += " " + std::to_string(serial);
  if (r.Chance(40)) w.subtitle = Words(r, 2 + r.Below(4));
  if (w.article)
    w.title =
        "The " + std::string(1, static_cast<char>(w.title[0] - 'A' + 'a')) + w.title.substr(1);
  const int authors = 1 + r.Below(4);
  for (int i = 0; i < authors; ++i)
    w.authors.push_back({std::string(r.Pick(kFamilies)), std::string(r.Pick(kGiven)),
                         r.Chance(30) ? std::string(r.Pick(kGiven)) : std::string()});
  w.year = 1975 + r.Below(48);
  w.journal = r.Below(static_cast<int>(kJournals.size()));
  w.volume = 1 + r.Below(60);
  w.issue = 1 + r.Below(12);
  w.first_page = 1 + r.Below(900);
  w.last_page = w.first_page + 3 + r.Below(30);
  if (r.Chance(60))
    w.doi = "10.1000/jpc." + std::to_string(w.year) + "." + std::to_string(1000 + serial);
  return w;
}

// The title as one search writes it.
std::string TitleAsWritten(Random& r, const Work& w, bool varied) {
  std::string title = w.title;
  if (w.accented >= 0) {
    const Accented& a = kAccented[static_cast<size_t>(w.accented)];
    const size_t at = title.find(a.plain);
    const int how = varied ? r.Below(4) : 0;
    if (how > 0) {
      const std::string_view letter = how == 1 ? a.pc : how == 2 ? a.utf8 : a.entity;
      title.replace(at + a.at, 1, letter);
    }
  }
  if (varied && r.Chance(30)) {
    const size_t dash = title.find("five-year");
    if (dash != std::string::npos) title[dash + 4] = ' ';
  }
  if (varied && title.starts_with("The ") && r.Chance(40)) title = Capitalised(title.substr(4));
  if (!w.subtitle.empty()) {
    // "Part II" is never left out: it is what tells the parts apart.
    const bool part = w.subtitle.starts_with("Part ");
    const int how = varied && !part ? r.Below(10) : 0;
    if (how < 6) {
      title += ": " + w.subtitle;
    } else if (how < 8) {
      title += " - " + w.subtitle;
    }  // else the subtitle is left out
  }
  if (varied && r.Chance(20)) title = Upper(title);
  if (varied && r.Chance(15)) title += ".";
  return title;
}

std::string AuthorsAsWritten(Random& r, const Work& w, bool varied) {
  const int style = varied ? r.Below(4) : 0;
  std::string s;
  for (size_t i = 0; i < w.authors.size(); ++i) {
    const Person& p = w.authors[i];
    std::string given = p.given + (p.second.empty() ? "" : " " + p.second);
    std::string initials =
        std::string(1, p.given[0]) + (p.second.empty() ? "" : std::string(1, p.second[0]));
    switch (style) {
      case 0:  // Family, Given; ...
        s += (i > 0 ? "; " : "") + p.family + ", " + given;
        break;
      case 1:  // Medline: Family GI, ...
        s += (i > 0 ? "; " : "") + p.family + " " + initials;
        break;
      case 2: {  // Family, G. I.
        std::string dotted;
        for (const char c : initials) dotted += std::string(dotted.empty() ? "" : " ") + c + ".";
        s += (i > 0 ? "; " : "") + p.family + ", " + dotted;
        break;
      }
      default:  // the service's marks: Family^ Given^_...
        s += (i > 0 ? "^_" : "") + p.family + "^ " + given;
        break;
    }
  }
  return s;
}

std::string Pages(Random& r, const Work& w, bool varied) {
  std::string last = std::to_string(w.last_page);
  const std::string first = std::to_string(w.first_page);
  // "123-9": the digits the first page already has are left out.
  if (varied && r.Chance(40) && last.size() == first.size()) {
    size_t k = 0;
    while (k + 1 < last.size() && last[k] == first[k]) ++k;
    last = last.substr(k);
  }
  return first + "-" + last;
}

void Line(std::string& out, std::string_view text) {
  out.append(text);
  out += "\r\n";
}

// A field, wrapped as the service wraps long ones.
void Field(std::string& out, std::string_view tag, std::string_view value) {
  std::string line = std::string(tag) + "- ";
  size_t at = 0;
  bool first = true;
  while (at < value.size()) {
    size_t take = std::min<size_t>(value.size() - at, first ? 66 : 62);
    if (at + take < value.size()) {
      const size_t blank = value.rfind(' ', at + take);
      if (blank != std::string::npos && blank > at) take = blank - at;
    }
    Line(out, (first ? line : std::string("      ")) + std::string(value.substr(at, take)));
    at += take;
    while (at < value.size() && value[at] == ' ') ++at;
    first = false;
  }
}

void WriteRecord(Random& r, std::string& out, int number, const Work& w, bool varied) {
  Line(out, "Record - " + std::to_string(number) + " ");
  Line(out, "");
  if (w.fieldless) {
    std::string text = w.text;
    if (varied && r.Chance(50)) text = Upper(text);
    if (varied && r.Chance(50)) text += ".";
    Line(out, text);
    Line(out, "");
    return;
  }
  Field(out, "TI", TitleAsWritten(r, w, varied));
  if (!w.authors.empty()) Field(out, "AU", AuthorsAsWritten(r, w, varied));
  const std::string journal(kJournals[static_cast<size_t>(w.journal)]);
  const int source = varied ? r.Below(3) : 0;
  const std::string pages = Pages(r, w, varied);
  const bool year_field = !varied || r.Below(100) >= 3;
  if (source == 0) {
    Field(out, "SO",
          journal + ", vol. " + std::to_string(w.volume) + ", no. " + std::to_string(w.issue) +
              " (" + std::to_string(w.year) + "), pp. " + pages);
  } else if (source == 1) {
    // Medline's citation, its journal abbreviated.
    std::string abbreviated;
    for (const char c : journal)
      if (c >= 'A' && c <= 'Z') abbreviated += c;
    Field(out, "SO",
          "J " + abbreviated + ". " + std::to_string(w.year) + ";" + std::to_string(w.volume) +
              "(" + std::to_string(w.issue) + "):" + pages);
  } else {
    Field(out, "SO", journal);
    Field(out, "VO", std::to_string(w.volume));
    Field(out, "IP", std::to_string(w.issue));
    Field(out, "PG", pages);
  }
  if (year_field || source == 2) Field(out, "PY", std::to_string(w.year));
  if (!w.doi.empty() && (!varied || r.Chance(70))) {
    const int how = varied ? r.Below(3) : 0;
    if (how == 2) {
      Field(out, "UR", "https://doi.org/" + Upper(w.doi));
    } else {
      Field(out, "DO", how == 1 ? "doi:" + Upper(w.doi) : w.doi);
    }
  }
  Field(out, "DT", w.type);
  if (r.Chance(50))
    Field(out, "AB", "Reports " + Words(r, 20) + ". The " + Words(r, 12) + " were surveyed.");
  Field(out, "DE", std::string(r.Pick(kWords)) + "|" + std::string(r.Pick(kWords)) + "|");
  Line(out, "");
}

// Another work that looks like `w`; kinds of near miss, by `kind`.
Work NearMiss(Random& r, const Work& w, int kind, int serial) {
  Work m = w;
  m.doi.clear();
  switch (kind) {
    case 0:  // the same title another year, the same authors
      m.year = w.year + 1 + r.Below(5);
      m.volume = w.volume + 1;
      m.first_page = w.first_page + 40;
      m.last_page = m.first_page + 10;
      break;
    case 1:  // the same title and year by other authors
      m.authors = {{std::string(r.Pick(kFamilies)) + "son", "Ola", ""}};
      m.first_page = w.first_page + 100;
      m.last_page = m.first_page + 5;
      m.journal = (w.journal + 1) % static_cast<int>(kJournals.size());
      break;
    case 2:  // an erratum, its title the paper's
      m.type = r.Chance(50) ? "Erratum" : "Journal article";
      if (m.type != "Erratum") m.title = "Erratum: " + w.title;
      m.first_page = w.first_page + 200;
      m.last_page = m.first_page;
      break;
    case 3:  // a comment on it by another, and the reply
      m.title = "Comment on \"" + w.title + "\"";
      m.subtitle.clear();
      m.authors = {{std::string(r.Pick(kFamilies)), "Sean", ""}};
      m.first_page = w.first_page + 300;
      m.last_page = m.first_page + 2;
      break;
    case 4:
      m.title = "Reply to the comment on " + w.title;
      m.subtitle.clear();
      m.first_page = w.first_page + 303;
      m.last_page = m.first_page + 2;
      break;
    case 5:  // parts of a series: the paper is Part I, this Part II
      m.subtitle = "Part II";
      m.first_page = w.last_page + 1;
      m.last_page = m.first_page + 12;
      break;
    case 6:  // a DOI with the paper's prefix, another work
      m = NewWork(r, serial);
      m.doi = w.doi.empty() ? "10.1000/jpc.2001." + std::to_string(serial) + ".2" : w.doi + ".2";
      break;
    default:  // a common title in the same journal, year and hands
      m.title = "Editorial";
      m.subtitle.clear();
      m.issue = (w.issue + serial) % 12 + 1;
      m.first_page = w.first_page + 7 + serial % 97;
      m.last_page = m.first_page + 1;
      break;
  }
  return m;
}

}  // namespace

LabelledRecords MakeLabelledRecords(int works, int files, uint32_t seed) {
  Random r(seed);
  LabelledRecords set;
  set.files.assign(static_cast<size_t>(files), std::string());
  std::vector<std::vector<int>> file_work(static_cast<size_t>(files));
  std::vector<Work> all;
  std::vector<std::vector<int>> in_files;  // the files each work is found in
  for (int k = 0; k < works; ++k) {
    const int serial = static_cast<int>(all.size());
    Work w = NewWork(r, serial);
    if (r.Chance(2)) {
      // A record without fields: a note, compared by its text.
      w.fieldless = true;
      w.text = "Note on the " + Words(r, 6) + " " + std::to_string(serial);
    }
    // "Part I" for the paper when its near miss is Part II.
    const int kind = r.Below(8);
    const bool near = !w.fieldless && r.Chance(12);
    if (near && kind == 5) w.subtitle = "Part I";
    all.push_back(w);
    if (near) {
      all.push_back(NearMiss(r, w, kind, static_cast<int>(all.size())));
      // A common title is common to many.
      if (kind == 7) all.push_back(NearMiss(r, w, kind, static_cast<int>(all.size())));
      set.near_misses += kind == 7 ? 2 : 1;
    }
  }
  for (size_t k = 0; k < all.size(); ++k) {
    // Found by one to three searches (never twice by one).
    std::vector<int> found;
    const int copies = 1 + (r.Chance(55) ? 1 : 0) + (r.Chance(20) ? 1 : 0);
    while (static_cast<int>(found.size()) < std::min(copies, files)) {
      const int f = r.Below(files);
      if (std::find(found.begin(), found.end(), f) == found.end()) found.push_back(f);
    }
    for (const int f : found) file_work[static_cast<size_t>(f)].push_back(static_cast<int>(k));
  }
  set.works = static_cast<int>(all.size());
  std::vector<bool> seen(all.size(), false);
  for (size_t f = 0; f < set.files.size(); ++f) {
    std::string& out = set.files[f];
    Line(out, "");
    // Each search gives its hits in an order of its own.
    std::vector<int>& mine = file_work[f];
    for (size_t i = mine.size(); i > 1; --i)
      std::swap(mine[i - 1], mine[static_cast<size_t>(r.Below(static_cast<int>(i)))]);
    int number = 0;
    for (const int k : mine) {
      // The first copy read is plain, later ones are varied.
      WriteRecord(r, out, ++number, all[static_cast<size_t>(k)], seen[static_cast<size_t>(k)]);
      seen[static_cast<size_t>(k)] = true;
      set.work.push_back(k);
    }
  }
  return set;
}

Accuracy Score(const LabelledRecords& set, const std::vector<int>& of) {
  Accuracy a;
  std::vector<int> count(static_cast<size_t>(set.works), 0);
  for (const int w : set.work) ++count[static_cast<size_t>(w)];
  for (const int c : count) a.duplicates += c > 1 ? c - 1 : 0;
  for (size_t i = 0; i < of.size(); ++i) {
    if (of[i] < 0) continue;
    ++a.removed;
    if (set.work[i] == set.work[static_cast<size_t>(of[i])]) ++a.right;
  }
  return a;
}

}  // namespace tnvx::testing
