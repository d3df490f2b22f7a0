// tnvx: the main program. Options: /B forces the monochrome colour set, /W
// (--whole-files) lifts every line and record limit; a command ("tnvx filter
// capture.txt", "tnvx --help") runs one operation without a screen (src/batch).
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "console/console.h"
#include "console/curses_terminal.h"
#include "files/files.h"
#include "files/limits.h"
#include "files/text.h"
#include "filters/capture_filters.h"
#include "records/rewriter_screens.h"
#include "records/selector.h"
#include "records/sifter.h"
#include "shell/app.h"
#include "shell/defaults.h"
#include "shell/main_menu.h"
#include "viewer/file_viewer.h"

namespace {

// What each menu choice runs; the menus themselves know no operation.
constexpr tnvx::MenuEntry kOperations[] = {
    {tnvx::Menu::kFilter, '1', tnvx::FilterAllTypes},
    {tnvx::Menu::kFilter, '2', tnvx::FilterSpecifiedTypes},
    {tnvx::Menu::kFilter, '3', tnvx::FilterSeparateFiles},
    {tnvx::Menu::kMain, 'S', tnvx::SiftRecords},
    {tnvx::Menu::kMain, 'K', tnvx::SelectRecords},
    {tnvx::Menu::kMain, 'V', tnvx::RunFileViewer},
    {tnvx::Menu::kMain, 'R', tnvx::RenumberRecordFiles},
    {tnvx::Menu::kFormat, '1', tnvx::ReformatTaggedRecords},
    {tnvx::Menu::kFormat, '2', tnvx::InsertPageBreaksScreen},
    {tnvx::Menu::kMain, 'D', tnvx::SetUpDefaults},
};

}  // namespace

int main(int argc, char** argv) {
  // Before anything changes the current directory.
  if (argc > 0) tnvx::SetProgramName(argv[0]);
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (tnvx::batch::IsBatchCommandLine(args)) return tnvx::batch::RunBatch(args);

  bool force_monochrome = false;
  bool whole_files = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = tnvx::ToUpper(argv[i]);
    if (word.find("/B") != std::string::npos) force_monochrome = true;
    if (word.find("/W") != std::string::npos ||
        std::string_view(argv[i]) == tnvx::kWholeFilesOption)
      whole_files = true;
  }

  try {
    tnvx::CursesTerminal terminal;
    tnvx::Console console(terminal);
    tnvx::App app(console);
    app.limits = tnvx::MainProgramLimits(whole_files);
    tnvx::BuildColourSet(app, force_monochrome);
    tnvx::LocateFiles(app);
    tnvx::RunMainProgram(app, kOperations);
    terminal.EndShowing(console, tnvx::kClosingLastRow, tnvx::kClosingBlankLines);
  } catch (const tnvx::TerminalUnusable& e) {
    std::cerr << "tnvx: " << e.what() << '\n';
    return e.status();
  } catch (const std::exception& e) {
    std::cerr << "tnvx: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
