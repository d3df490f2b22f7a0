// A terminal for tests: keys come from a script, the screen is read back
// from the Console, bells and suspends are recorded.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal.h"

namespace tnvx {

// Thrown when the program waits for a key and the script has none left, so a
// test can never hang.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("key script ran dry") {}
};

class VirtualTerminal : public Terminal {
 public:
  explicit VirtualTerminal(int rows = 25, int cols = 80, int colours = 256)
      : rows_(rows), cols_(cols), colours_(colours) {}

  // Appends keys in script notation ("abc{Enter}{F1}", see ParseKeyScript).
  void Keys(std::string_view script);
  void Key(std::string key) { script_.push_back(std::move(key)); }
  size_t KeysLeft() const { return script_.size(); }

  int Rows() const override { return rows_; }
  int Cols() const override { return cols_; }
  int Colours() const override { return colours_; }
  void Present(const Screen& screen) override;
  std::string PollKey(int timeout_ms) override;
  void Bell() override { ++bells; }
  void Suspend() override { events.push_back("suspend"); }
  void Resume() override { events.push_back("resume"); }

  int bells = 0;
  int presents = 0;
  std::vector<std::string> events;
  std::string last_dump;

 private:
  int rows_;
  int cols_;
  int colours_;
  std::deque<std::string> script_;
};

}  // namespace tnvx
