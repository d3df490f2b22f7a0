// The file layer: file primitives with the program's single error number.
//
// Every primitive clears the error number when it starts and sets it when it
// fails; callers read DosErrorNumber() right after the call they check.
// Names may end in blanks; a "\" is taken as "/"; a name is looked up without
// regard to case when no file of exactly that name exists (file_names.h).
// Only regular files are read, written or copied.
#pragma once

#include "console/file_errors.h"      // error numbers, their words, errno mapping
#include "console/file_faults.h"      // fault injection for tests
#include "console/file_handles.h"     // handle primitives
#include "console/file_names.h"       // name normalising, lookup, wildcards
#include "console/file_operations.h"  // change directory, rename, delete, copy
#include "console/file_reader.h"      // LineReader, line counts, whole-file read
#include "console/file_search.h"      // directory searches
#include "console/file_streams.h"     // LineSource, ByteSink, the line rule
#include "console/file_system.h"      // program path, installation directory
#include "console/file_writer.h"      // SafeWriter, append, temporary files
