/*
 * Matches a key name against a table of commands and runs the one found, passing on the
 * application state, the context of the asking screen and the text of its field. The two listing
 * keys share FileList, which goes by the context: menus get a full-screen listing, the .PRO and
 * .NDX prompts a fixed pattern, other screens a pick list. A chosen name travels back only through
 * `data`; the returned DispatchResult says whether to redraw or leave.
 */
#include "shell/dispatch.h"

#include <array>
#include <string_view>

#include "console/key_bindings.h"
#include "console/layout.h"
#include "files/files.h"
#include "shell/commands.h"
#include "ui/field_names.h"
#include "ui/window.h"

namespace tnvx {
namespace {

// Goes by the numbers of the enum, so a new Context below 20 counts as a menu. 12 to 14 do too,
// but DispatchKey turns those away before FileList is reached.
bool IsMenu(Context context) {
  return static_cast<int>(context) < static_cast<int>(Context::kFilePrompt);
}

bool CommandsOff(Context context) {
  return context == Context::kDefaultsExtension || context == Context::kDefaultsField ||
         context == Context::kDefaultsFirstSeparate;
}

// Main menu and sub-menus: the lists fill the screen.
void MenuFileList(App& app, bool by_extension) {
  // An empty result ends the command with nothing listed and no message.
  const std::optional<FileListPattern> list = ListPattern(app, by_extension, 6);
  if (!list) return;
  if (FileCount(FileSystemName(list->pattern)) == 0) {
    NoFilesBox(app, 11, list->none_line);
    return;
  }
  FullScreenListing(app, list->pattern);
}

// The record-file (.PRO) and saved-index (.NDX) prompts: F5 lists the
// screen full, Alt-F5 offers a pick list without asking for an extension.
void TypedFileList(App& app, Context context, bool by_extension, std::string& data) {
  // FileList sends only the two typed prompts here, so whatever is not the saved index is the
  // record file.
  const bool index = context == Context::kSavedIndex;
  const std::string pattern = index ? "*.NDX" : "*.PRO";
  if (FileCount(pattern) == 0) {
    if (index) {
      app.con.ClearRect(17, 46, 22, 76, kKeepAttr);
      const std::array lines = {
          ScreenText{18, 48, kText, "No .NDX files in this"},
          ScreenText{19, 48, kText, "subdirectory."},
          ScreenText{21, 48, kText, "Press any key to continue."},
      };
      ShowMessageBox(app.con, BoxLayout{17, 46, 22, 76, kText}, lines);
      // Set for F5 as well as Alt-F5, because this branch comes before by_extension is looked at.
      // The caller has to test for this text before it takes `data` as a file name.
      data = kGotoIndexBegin;
      return;
    }
    NoFilesBox(app, 11, "No .PRO files in the current");
    if (by_extension) data.clear();
    return;
  }
  if (!by_extension) {
    FullScreenListing(app, pattern);
    return;
  }
  // The count above has dealt with the case of no files, so the result is not examined.
  PickFile(app, pattern, data);
}

// Ordinary file prompts and the viewer: a pick list hands the name back.
void PromptFileList(App& app, bool by_extension, std::string& data) {
  const std::optional<FileListPattern> list = ListPattern(app, by_extension, 11);
  if (!list) return;
  // Without a match the typed text is dropped; when ListPattern gave nothing, the return above
  // leaves it as it was.
  if (PickFile(app, list->pattern, data) == PickResult::kNoFiles) {
    NoFilesBox(app, 10, list->none_line);
    data.clear();
  }
}

void FileList(App& app, Context context, bool by_extension, std::string& data) {
  if (IsMenu(context))
    MenuFileList(app, by_extension);
  else if (context == Context::kRecordFile || context == Context::kSavedIndex)
    TypedFileList(app, context, by_extension, data);
  else
    PromptFileList(app, by_extension, data);
}

// ---- the commands, by the key that runs them ----------------------------------

using CommandRun = DispatchResult (*)(App& app, Context context, std::string& data);

struct CommandBinding {
  std::string_view key;  // the name a field ends with
  CommandRun run;
};

// The lambdas capture nothing, so each converts to a plain CommandRun pointer and the table can be
// constexpr. Whatever a command needs must come through the three parameters.
constexpr CommandBinding kCommands[] = {
    {"F2",
     [](App& app, Context, std::string&) {
       ChangeDirectoryCommand(app);
       return DispatchResult::kRedraw;
     }},
    {"F5",
     [](App& app, Context context, std::string& data) {
       FileList(app, context, false, data);
       return DispatchResult::kRedraw;
     }},
    {"Alt-F5",
     [](App& app, Context context, std::string& data) {
       FileList(app, context, true, data);
       return DispatchResult::kRedraw;
     }},
    {"F6",
     [](App& app, Context, std::string&) {
       CopyFilesCommand(app);
       return DispatchResult::kRedraw;
     }},
    {"Shft-F6",
     [](App& app, Context, std::string&) {
       RenameFilesCommand(app);
       return DispatchResult::kRedraw;
     }},
    {"F7",
     [](App& app, Context, std::string&) {
       // Emptied before the screen hears of kLeave; LeaveOperation in file_operation.cpp counts on
       // this for kLastOutput.
       app.current_record_file.clear();
       return DispatchResult::kLeave;
     }},
    {"F9",
     [](App& app, Context, std::string&) {
       DosUtilitiesCommand(app);
       return DispatchResult::kRedraw;
     }},
    {"Ctrl-F1",
     [](App& app, Context, std::string&) {
       DosShellCommand(app);
       return DispatchResult::kRedraw;
     }},
};

const CommandBinding* FindCommand(std::string_view key) {
  return FindBinding<CommandBinding>(kCommands, key);
}

}  // namespace

// The lookup comes before the context test, so a key without a command gives kNone even in Set Up
// Defaults. There "F5" gives kRedraw with nothing listed, and "F7" gives kRedraw too, not kLeave.
DispatchResult DispatchKey(App& app, std::string_view key, Context context, std::string& data) {
  const CommandBinding* command = FindCommand(key);
  if (command == nullptr) return DispatchResult::kNone;
  if (CommandsOff(context)) return DispatchResult::kRedraw;
  return command->run(app, context, data);
}

bool HasCommand(std::string_view key) {
  return !key.empty() && FindCommand(key) != nullptr;
}

}  // namespace tnvx
