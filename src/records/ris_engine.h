// RIS export: a record file (or a reformatted .FMT file) as RIS, the exchange
// format reference managers import. Each record becomes one RIS record, "TY"
// first and "ER" last; each tagged field is first joined into one line by the
// reformat engine, then its two-letter tag is mapped to a RIS tag through the
// field table. Lines end with CR LF; the text is UTF-8, each byte as the
// screens show it (PC character set).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/streams.h"
#include "records/export_engine.h"

namespace tnvx {

// Where fields of tags the table does not map go, with their tag kept.
inline constexpr std::string_view kRisNoteTag = "N1";

// One RIS record per record, blank line after each.
// Each value goes to the output as it is made, straight from the record's
// bytes.
class RisWriter final : public RecordWriter {
 public:
  RisWriter(const FieldTable& table, ByteSink& out);
  bool Begin() override { return true; }
  bool Record(const TaggedRecord& record) override;
  bool End() override { return out_.Flush(); }
  int Error() const override { return out_.Error(); }
  std::unique_ptr<RecordWriter> EntryWriter(ByteSink& out, KeyPlaces& keys) const override;
  size_t Held() const override { return out_.Held(); }
  bool Flush() override { return out_.Flush(); }
  bool PutEntry(std::string_view before, std::string_view asked, std::string_view after) override;

 private:
  void Head(std::string_view ris_tag);
  void Line(std::string_view ris_tag, std::string_view bytes);
  void Note(const TaggedField& field);

  const FieldTable& table_;
  BufferedSink out_;
  // The rule of each service tag (two capitals), by (first - 'A') * 26 +
  // (second - 'A'); null for a tag the table does not map.
  std::array<const FieldRule*, 26 * 26> rules_{};
};

// One pass over `in`: the reformat engine joins the fields, and every record
// (from a line beginning with "Record -" to the next) is written as RIS to
// `out`. Lines before the first record are not part of any. Stops at the
// first failed write.
ExportResult WriteRis(LineSource& in, const FieldTable& table, ByteSink& out,
                      const RewriteProgress& progress = {});

}  // namespace tnvx
