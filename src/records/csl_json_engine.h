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
  CslJsonWriter(const FieldTable& table, ByteSink& out)
      : out_(out), builder_(table, ExportFormat::kCslJson) {}
  bool Begin() override;
  bool Record(const TaggedRecord& record) override;
  bool End() override;
  int Error() const override { return out_.Error(); }

 private:
  // The pieces of one JSON string.
  void Open() { out_.Append("\""); }
  void PutText(const RefText& text);
  void Close() { out_.Append("\""); }
  void PutName(const RefName& name);

  BufferedSink out_;
  ReferenceBuilder builder_;
  CitationKeys keys_;
  bool first_ = true;
};

}  // namespace tnvx
