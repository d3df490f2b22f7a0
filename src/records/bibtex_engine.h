// BibTeX export: one entry per record, its type and fields named through the
// field table, a citation key unique in the file and the same on every run
// (CitationKeys), TeX's special characters escaped, persons joined by "and".
// The file is UTF-8 and says so in a comment line at its top; lines end with
// CR LF.
#pragma once

#include <string>
#include <string_view>

#include "files/streams.h"
#include "records/export_engine.h"
#include "records/reference_engine.h"

namespace tnvx {

// The first line of every BibTeX file written.
inline constexpr std::string_view kBibtexHead =
    "% Encoding: UTF-8 (written by tnvx, Tarnovelle VX)";

// A value for a brace-delimited field: \ { } % & # _ $ ^ ~ and the double
// quote written so that TeX and the readers take them as the characters.
std::string BibtexEscaped(std::string_view text);

// Each entry is written straight into the output from the record's bytes.
class BibtexWriter final : public RecordWriter {
 public:
  BibtexWriter(const FieldTable& table, ByteSink& out, KeyPlaces* places = nullptr)
      : table_(table), out_(out), builder_(table, ExportFormat::kBibtex), places_(places) {}
  bool Begin() override;
  bool Record(const TaggedRecord& record) override;
  bool End() override { return out_.Flush(); }
  int Error() const override { return out_.Error(); }
  std::unique_ptr<RecordWriter> EntryWriter(ByteSink& out, KeyPlaces& keys) const override {
    return std::make_unique<BibtexWriter>(table_, out, &keys);
  }
  size_t Held() const override { return out_.Held(); }
  bool Flush() override { return out_.Flush(); }
  bool PutEntry(std::string_view before, std::string_view asked, std::string_view after) override;

 private:
  void PutText(const RefText& text);
  void PutName(const RefName& name);
  void PutPages(const RefText& pages);

  const FieldTable& table_;
  BufferedSink out_;
  ReferenceBuilder builder_;
  CitationKeys keys_;
  KeyPlaces* places_;  // an entry writer's, null for the output's writer
  std::string pages_;  // a page range, exported and escaped
};

}  // namespace tnvx
