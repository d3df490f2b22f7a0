// Page breaks: copies a record file, every line cleaned as the capture
// filters clean it, with a form-feed line (0C 0D 0A) before the record header
// line that opens each new page.
#pragma once

#include "files/streams.h"
#include "records/rewrite_engine.h"

namespace tnvx {

inline constexpr std::string_view kFormFeedLine = "\f\r\n";

// One pass over `in` with `records_per_page` (0 to 99) records to a page. A
// line with "Record -" anywhere counts as a record header line. A form feed
// goes before a line when the records met since the last one reach
// records_per_page + 1; so with 0 a form feed stands before the first header
// line and before every line after it, up to the second header line. Stops
// at the first failed write.
RewriteResult InsertPageBreaks(LineSource& in, ByteSink& out, int records_per_page,
                               const RewriteProgress& progress);

}  // namespace tnvx
