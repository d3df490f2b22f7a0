/*
 * Reads one field and turns the way it was left into an outcome. InputField does the editing; a
 * function key then goes to help, to the screen's own key rule or to DispatchKey, in that order.
 * The loop repeats only for help with kReadAgain and for kIgnore; the other paths return.
 */
#include "shell/read_field.h"

#include "files/text.h"

namespace tnvx {

FieldResult ReadField(App& app, std::string& text, const Field& field, const FieldKeys& keys,
                      const std::function<void()>& after_input) {
  Console& con = app.con;
  const auto width = static_cast<size_t>(field.width);
  for (;;) {
    if (text.size() > width) text.resize(width);
    InputResult input = InputField(con, text, field);
    if (after_input) after_input();
    if (input.code == kInputCancelled) return {FieldOutcome::kEscape, {}};
    const std::string key(input.key);
    if (key.empty())
      return {input.code == kInputBack ? FieldOutcome::kBack : FieldOutcome::kText, {}};

    // A field shown again after a command (or a function key without one) shows what was
    // typed in it: the text InputField hands back is the one it had at the call.
    std::string& typed = input.typed;
    if (key == "F1" && keys.help != HelpTopic::kNone) {
      ShowHelp(app, keys.help);
      if (keys.after_help == AfterHelp::kReadAgain) continue;
      return {FieldOutcome::kRedraw, key};
    }
    if (keys.function_keys == FunctionKeys::kIgnore) {
      text = std::move(typed);
      continue;
    }
    if (keys.function_keys == FunctionKeys::kLikeEnter) {
      if (key == "F7") return {FieldOutcome::kLeave, key};
      return {FieldOutcome::kText, key};
    }

    std::string data;
    switch (DispatchKey(app, key, keys.context, data)) {
      case DispatchResult::kNone:
        return {FieldOutcome::kText, key};
      case DispatchResult::kLeave:
        return {FieldOutcome::kLeave, key};
      case DispatchResult::kRedraw:
        break;
    }
    // This marker is not a file name, so it is tested first; the code below would hand it back as
    // a picked name.
    if (data == kGotoIndexBegin) return {FieldOutcome::kNoIndexFiles, key};
    std::string chosen = TrimRight(data);
    // A command that gave no name, or only blanks, ends here, and the typed text goes back for the
    // caller's redraw.
    if (chosen.empty()) {
      text = std::move(typed);
      return {FieldOutcome::kRedraw, key};
    }
    text = std::move(chosen);
    return {FieldOutcome::kPicked, key};
  }
}

}  // namespace tnvx
