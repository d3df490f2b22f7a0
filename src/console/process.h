// Child processes: the utilities program, the command shell, chosen programs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace tnvx {

// Runs argv[0] with the arguments argv[1..] (fork/exec with the vector,
// never through a shell command line) and waits for it to end. A name
// without "/" is looked up in PATH. The terminal is suspended while the
// child runs and the whole screen is repainted afterwards; `notice`, when
// given, is written to the plain terminal before the child starts.
//
// Returns 0 when the program ran (whatever its own exit status, which goes
// to *exit_status when given) or the error number, also set as the file
// layer's error number: 53 when no such program exists or it is not an
// executable regular file, 75 when running it is not permitted, 82 for an
// empty argv, 127 when the system could not start a process.
int RunProgram(Console& con, const std::vector<std::string>& argv, std::string_view notice = {},
               int* exit_status = nullptr);

}  // namespace tnvx
