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

class CslJsonWriter final : public RecordWriter {
 public:
  CslJsonWriter(const FieldTable& table, ByteSink& out) : table_(table), out_(out) {}
  bool Begin() override;
  bool Record(const TaggedRecord& record) override;
  bool End() override;
  int Error() const override { return out_.Error(); }

 private:
  const FieldTable& table_;
  BufferedSink out_;
  CitationKeys keys_;
  bool first_ = true;
  std::string object_;
};

}  // namespace tnvx
