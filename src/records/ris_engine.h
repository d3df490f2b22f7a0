// RIS export: a record file (or a reformatted .FMT file) as RIS, the exchange
// format reference managers import. Each record becomes one RIS record, "TY"
// first and "ER" last; each tagged field is first joined into one line by the
// reformat engine, then its two-letter tag is mapped to a RIS tag through the
// field table. Lines end with CR LF; the text is UTF-8, each byte as the
// screens show it (PC character set).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/streams.h"
#include "records/export_engine.h"

namespace tnvx {

// Where fields of tags the table does not map go, with their tag kept.
inline constexpr std::string_view kRisNoteTag = "N1";

// One RIS record per record, blank line after each.
class RisWriter final : public RecordWriter {
 public:
  RisWriter(const FieldTable& table, ByteSink& out) : table_(table), out_(out) {}
  bool Begin() override { return true; }
  bool Record(const TaggedRecord& record) override;
  bool End() override { return out_.Flush(); }
  int Error() const override { return out_.Error(); }

 private:
  const FieldTable& table_;
  BufferedSink out_;
  std::string lines_;  // the record's lines after TY
};

// One pass over `in`: the reformat engine joins the fields, and every record
// (from a line beginning with "Record -" to the next) is written as RIS to
// `out`. Lines before the first record are not part of any. Stops at the
// first failed write.
ExportResult WriteRis(LineSource& in, const FieldTable& table, ByteSink& out,
                      const RewriteProgress& progress = {});

}  // namespace tnvx
