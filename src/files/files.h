// The file layer: file primitives with the program's single error number.
//
// Every primitive clears the error number when it starts and sets it when it
// fails; callers read DosErrorNumber() right after the call they check.
// Names follow the rule in force (names.h): typed names may end in blanks,
// take "\" as "/" and are looked up without regard to case when no file of
// exactly that name exists; exact names are taken as given.
// Only regular files are read, written or copied.
#pragma once

#include "files/errors.h"      // error numbers, their words, errno mapping
#include "files/faults.h"      // fault injection for tests
#include "files/handles.h"     // handle primitives
#include "files/names.h"       // name normalising, lookup, wildcards
#include "files/operations.h"  // change directory, rename, delete, copy
#include "files/reader.h"      // LineReader, line counts, whole-file read
#include "files/search.h"      // directory searches
#include "files/streams.h"     // LineSource, ByteSink, the line rule
#include "files/system.h"      // program path, installation directory
#include "files/writer.h"      // SafeWriter, append, temporary files
