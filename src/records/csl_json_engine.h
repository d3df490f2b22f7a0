// CSL-JSON export: one JSON array of one object per record, as citation
// processors and reference managers read it. The type comes from the
// document type through the field table; persons are family/given objects,
// a year is a date of "date-parts", every other variable a string. The id is
// the citation key BibTeX gives the same record. Valid JSON (RFC 8259): UTF-8,
// every string escaped; lines end with CR LF.
#pragma once

#include <string>
#include <string_view>

#include "files/streams.h"
#include "records/export_engine.h"
#include "records/reference_engine.h"

namespace tnvx {

// A JSON string with its quotes: '"', '\' and control characters escaped.
void AppendJsonString(std::string& out, std::string_view text);

// Each object is written straight into the output from the record's bytes.
class CslJsonWriter final : public RecordWriter {
 public:
  CslJsonWriter(const FieldTable& table, ByteSink& out, KeyPlaces* places = nullptr)
      : table_(table), out_(out), builder_(table, ExportFormat::kCslJson), places_(places) {}
  bool Begin() override;
  bool Record(const TaggedRecord& record) override;
  bool End() override;
  int Error() const override { return out_.Error(); }
  std::unique_ptr<RecordWriter> EntryWriter(ByteSink& out, KeyPlaces& keys) const override {
    return std::make_unique<CslJsonWriter>(table_, out, &keys);
  }
  size_t Held() const override { return out_.Held(); }
  bool Flush() override { return out_.Flush(); }
  bool PutEntry(std::string_view before, std::string_view asked, std::string_view after) override;

 private:
  // The pieces of one JSON string.
  void Open() { out_.Append("\""); }
  void PutText(const RefText& text);
  void Close() { out_.Append("\""); }
  void PutName(const RefName& name);

  // The comma between objects.
  void Between();

  const FieldTable& table_;
  BufferedSink out_;
  ReferenceBuilder builder_;
  CitationKeys keys_;
  KeyPlaces* places_;  // an entry writer's, null for the output's writer
  bool first_ = true;
};

}  // namespace tnvx
