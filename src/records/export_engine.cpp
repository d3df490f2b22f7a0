#include "records/export_engine.h"

#include "records/bibtex_engine.h"
#include "records/csl_json_engine.h"
#include "records/ris_engine.h"

namespace tnvx {

bool FormatNamed(std::string_view name, Format& format) {
  if (name == "ris") {
    format = Format::kRis;
  } else if (name == "bibtex") {
    format = Format::kBibtex;
  } else if (name == "csl-json") {
    format = Format::kCslJson;
  } else {
    return false;
  }
  return true;
}

std::string_view FormatExtension(Format format) {
  switch (format) {
    case Format::kRis:
      return ".RIS";
    case Format::kBibtex:
      return ".BIB";
    case Format::kCslJson:
      return ".JSON";
  }
  return {};
}

std::unique_ptr<RecordWriter> MakeRecordWriter(Format format, const FieldTable& table,
                                               ByteSink& out) {
  switch (format) {
    case Format::kRis:
      return std::make_unique<RisWriter>(table, out);
    case Format::kBibtex:
      return std::make_unique<BibtexWriter>(table, out);
    case Format::kCslJson:
      return std::make_unique<CslJsonWriter>(table, out);
  }
  return nullptr;
}

ExportResult ExportRecords(LineSource& in, RecordWriter& writer, const RewriteProgress& progress) {
  const TaggedRecordsResult read = ReadTaggedRecords(
      in, [&](const TaggedRecord& r) { return writer.Record(r); }, progress);
  ExportResult result;
  result.rewrite = read.rewrite;
  result.records = read.records;
  if (read.stopped || writer.Error() != 0)
    result.rewrite.write_error = FailureNumber(writer.Error());
  return result;
}

}  // namespace tnvx
