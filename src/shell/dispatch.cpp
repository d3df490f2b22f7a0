#include "shell/dispatch.h"

#include <array>
#include <string_view>

#include "console/key_table.h"
#include "console/layout.h"
#include "files/files.h"
#include "shell/commands.h"
#include "ui/field_names.h"
#include "ui/window.h"

namespace tnvx {
namespace {

bool IsMenu(Context context) {
  return static_cast<int>(context) < static_cast<int>(Context::kFilePrompt);
}

bool CommandsOff(Context context) {
  return context == Context::kDefaultsExtension || context == Context::kDefaultsField ||
         context == Context::kDefaultsFirstSeparate;
}

// Main menu and sub-menus: the lists fill the screen.
void MenuFileList(App& app, bool by_extension) {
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
  PickFile(app, pattern, data);
}

// Ordinary file prompts and the viewer: a pick list hands the name back.
void PromptFileList(App& app, bool by_extension, std::string& data) {
  const std::optional<FileListPattern> list = ListPattern(app, by_extension, 11);
  if (!list) return;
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

}  // namespace

DispatchResult DispatchKey(App& app, Context context, std::string& data) {
  if (!IsCommandKeyName(app.con.key_name)) return DispatchResult::kNone;
  const std::string key = app.con.key_name;
  app.con.key_name.clear();
  if (CommandsOff(context)) return DispatchResult::kRedraw;

  if (key == "F7") {
    app.current_record_file.clear();
    return DispatchResult::kLeave;
  }
  if (key == "F2") {
    ChangeDirectoryCommand(app);
  } else if (key == "F5" || key == "Alt-F5") {
    FileList(app, context, key == "Alt-F5", data);
  } else if (key == "F6") {
    CopyFilesCommand(app);
  } else if (key == "Shft-F6") {
    RenameFilesCommand(app);
  } else if (key == "F9") {
    DosUtilitiesCommand(app);
  } else if (key == "Ctrl-F1") {
    DosShellCommand(app);
  }
  return DispatchResult::kRedraw;
}

}  // namespace tnvx
