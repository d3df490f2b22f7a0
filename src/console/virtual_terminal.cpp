#include "console/virtual_terminal.h"

#include "console/keys.h"

namespace tnvx {

void VirtualTerminal::Keys(std::string_view script) {
  for (std::string& k : ParseKeyScript(script)) script_.push_back(std::move(k));
}

void VirtualTerminal::Present(const Screen& screen) {
  ++presents;
  last_dump = screen.Dump();
}

std::string VirtualTerminal::PollKey(int timeout_ms) {
  if (script_.empty()) {
    if (timeout_ms == 0) return {};
    throw ScriptExhausted();
  }
  std::string key = std::move(script_.front());
  script_.pop_front();
  return key;
}

}  // namespace tnvx
