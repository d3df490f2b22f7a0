// Reading a field the way every screen of the main program does: edit the
// field with InputField; F1 opens the field's help topic; every other
// function key goes to the dispatcher with the screen's context; the caller
// acts on what happened.
//
//   std::string name;
//   const FieldKeys keys{HelpTopic::kRenumber, Context::kRenumberPrompt};
//   switch (ReadField(app, name, Field{9, 45, 33}, keys).outcome) {
//     case FieldOutcome::kText:    ... use name (may be empty) ...
//     case FieldOutcome::kPicked:  ... name was chosen from a list; redraw ...
//     case FieldOutcome::kRedraw:  ... help or a command ran: draw again ...
//     case FieldOutcome::kEscape:  ... Esc ...
//     case FieldOutcome::kLeave:   ... F7: back to the main menu ...
//     ...
//   }
//
// Screens with their own key rules set them in FieldKeys: function keys that
// only re-read the field (FunctionKeys::kIgnore), F7 leaving and every other
// function key ending the field like Enter (FunctionKeys::kLikeEnter), help
// that shows the field again instead of asking for a redraw
// (AfterHelp::kReadAgain). A key the dispatcher has no command for (Shft-F9,
// Shft-F10, F1 without a topic) ends the field like Enter (kText); the
// screen can look at FieldResult::key for it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "console/input_field.h"
#include "shell/app.h"
#include "shell/dispatch.h"
#include "shell/help.h"

namespace tnvx {

enum class FieldOutcome {
  kText,          // Enter, Tab, Down, or a key that ends the field like them: use the text
  kBack,          // Shift-Tab, Up, Left in the first cell
  kEscape,        // Esc
  kRedraw,        // help was shown or a command ran: the screen is to be drawn again
  kLeave,         // F7: back to the main menu (the main menu itself ends the program)
  kPicked,        // a name was chosen from a file list and is now the text (whole)
  kNoIndexFiles,  // saved-index prompt: there is no index file ("goto indexbegin")
};

enum class FunctionKeys {
  kDispatch,   // F2, F5, F6 ... run their commands (DispatchKey with the context)
  kIgnore,     // no command works here: the field is read again
  kLikeEnter,  // F7 leaves; every other function key ends the field like Enter
};

enum class AfterHelp {
  kRedraw,     // ReadField returns kRedraw after the help window
  kReadAgain,  // the help window puts the screen back; the field is read again
};

struct FieldKeys {
  HelpTopic help = HelpTopic::kNone;  // F1 opens it; kNone: F1 is like other keys
  Context context = Context::kMainMenu;
  FunctionKeys function_keys = FunctionKeys::kDispatch;
  AfterHelp after_help = AfterHelp::kRedraw;
};

struct FieldResult {
  FieldOutcome outcome;
  // The function key that ended the field ("F1", "F2", "Shft-F10" ...), also
  // when help or a command ran for it; "" when none did.
  std::string key;
};

// Edits `text` in `field` until an outcome is reached. Only a key pressed in
// this field counts: InputField hands its key back, nothing keeps it.
//
// After a command that gave back no name (kRedraw), or a function key that
// only reads the field again (kIgnore), `text` is what was typed in the field
// before the key, so the prompt shown again still holds it. Help, and a key
// that ends the field like Enter or has no command, leave `text` as it was
// when the field was opened.
//
// A text longer than the field (a hand-edited default) is cut to it first,
// so the field always waits for a key. A name picked from a list is handed
// back whole: a screen that shows it in its field again takes a name longer
// than the field as the answer at once (RunFileOperation does), since the
// field cannot hold it.
//
// `after_input` (may be empty) runs each time the field is left, before the
// key is acted on (an operation clears its last report there).
FieldResult ReadField(App& app, std::string& text, const Field& field, const FieldKeys& keys,
                      const std::function<void()>& after_input = {});

}  // namespace tnvx
