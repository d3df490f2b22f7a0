// Handle primitives: a regular file opened for reading and writing.
//
// Handles are descriptors moved above 4 (4 and below are the standard devices).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tnvx {

int OpenHandle(std::string_view name);  // -1 on failure; regular files only (54)
bool CloseHandle(int handle);           // <= 4: error 52
// Reads up to buffer_length bytes, cuts at the first CR, continues after the
// byte that follows it; error 62 at end, 83 when no CR within a full buffer.
// A CR-only rule of its own: readers of text use LineReader.
std::string ReadHandleLine(int handle, int buffer_length);
bool ReadBlock(int handle, std::string& buffer);  // exactly buffer.size() bytes; 62 short, 83 empty
bool WriteBlock(int handle, std::string_view data);  // 61 short, 83 empty
bool SeekHandle(int handle, int64_t position);       // handle 0: 52
int64_t HandleLength(int handle);                    // -1 on failure
bool HandleAtEnd(int handle);                        // true at end or on failure

}  // namespace tnvx
