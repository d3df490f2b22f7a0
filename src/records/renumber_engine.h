// Renumbering: copies a record file with every record header line rewritten
// as "Record -" and a fresh number 1, 2, 3 ... in file order; every other line
// is cleaned as the capture filters clean it.
#pragma once

#include <cstdint>
#include <string>

#include "files/streams.h"
#include "records/rewrite_engine.h"

namespace tnvx {

// The renumbered record header line without its line end: "Record -", the
// number with a leading blank and no trailing blank ("Record - 7").
std::string RenumberedHeader(int64_t number);

// One pass over `in`; a line with "Record -" anywhere (after cleaning) is
// replaced entirely by the next header line. Counts never wrap. Stops at the
// first failed write.
RewriteResult RenumberRecords(LineSource& in, ByteSink& out, const RewriteProgress& progress);

}  // namespace tnvx
