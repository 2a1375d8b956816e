/*
 * Carries out the viewer's menu commands. RunMenuCommand drops a command while the app is busy;
 * otherwise it changes the view, moves between files, extracts, or records a choice in app.choices
 * and marks its menu item. Radio choices become enum values by their distance from the first
 * command of their group, so the order of Command matters.
 */
#include "viewer/commands.h"

#include "viewer/extract_file.h"
#include "viewer/navigation.h"

namespace tessel {

namespace {

// Cell height and average width together, in logical units.
int FontSize(Command c) {
  switch (c) {
    case Command::kFontMax: return 72;
    case Command::kFontBig: return 44;
    case Command::kFontNormal: return 36;
    case Command::kFontSmall: return 32;
    default: return 8;  // kFontMin
  }
}

// Marks `chosen` and clears the other items of its radio group [first, last].
void MarkRadio(Ui& ui, Command first, Command last, Command chosen) {
  // Both ends are included and each item is set or cleared, so the result does not depend on
  // earlier marks.
  for (int c = static_cast<int>(first); c <= static_cast<int>(last); ++c)
    ui.SetCommandMark(static_cast<Command>(c), static_cast<Command>(c) == chosen);
}

// The first command of a group gives 0, so a choice enum must number its values from 0 in the
// order of its commands.
int Offset(Command c, Command first) { return static_cast<int>(c) - static_cast<int>(first); }

void BackgroundColour(App& app) {
  // The dialog works on a copy, so the stored colour changes only once the dialog is confirmed.
  uint32_t colour = app.choices.colour;
  // A dialog closed without confirming leaves the background as it was.
  if (!app.platform.ui.ChooseColour(&colour, app.choices.custom_colours)) return;
  app.choices.colour = colour;
  app.platform.ui.LogBackground(colour);
}

// Swaps the viewer bar for the setup panel and leaves app.choices alone, so colour, method, set
// and language outlast a return.
void Return(App& app) {
  Ui& ui = app.platform.ui;
  ui.RestoreMain();
  ui.ListClear();
  ui.SetVisible(Control::kViewerBar, false);
  ui.SetVisible(Control::kSetupPanel, true);
}

}  // namespace

// Goes the opposite way to Offset, adding the method's number to kMethodNone to find the item to
// mark. It has no busy check of its own; that is in RunMenuCommand.
void SetConvertMethod(App& app, ConvertMethod method) {
  app.choices.method = method;
  MarkRadio(app.platform.ui, Command::kMethodNone, Command::kMethodSecond,
            static_cast<Command>(static_cast<int>(Command::kMethodNone) + static_cast<int>(method)));
}

void RunMenuCommand(App& app, Command command) {
  if (app.busy) return;
  Ui& ui = app.platform.ui;
  switch (command) {
    case Command::kReturn: Return(app); break;
    case Command::kFontMax:
    case Command::kFontBig:
    case Command::kFontNormal:
    case Command::kFontSmall:
    case Command::kFontMin: ui.LogFont(FontSize(command), FontSize(command)); break;
    case Command::kBackgroundColour: BackgroundColour(app); break;
    case Command::kCopyAll: ui.SetClipboardText(ui.LogText()); break;
    case Command::kPrevious: ShowPreviousFile(app); break;
    case Command::kNext: ShowNextFile(app); break;
    case Command::kMethodNone:
    case Command::kMethodOne:
    case Command::kMethodSecond:
      SetConvertMethod(app, static_cast<ConvertMethod>(Offset(command, Command::kMethodNone)));
      break;
    case Command::kExtract: ExtractCurrentFile(app); break;
    case Command::kSetAuto:
    case Command::kSetDefault:
      app.choices.set = static_cast<ConvertSet>(Offset(command, Command::kSetAuto));
      MarkRadio(ui, Command::kSetAuto, Command::kSetDefault, command);
      break;
    case Command::kLanguageNone:
    case Command::kLanguageGb:
    case Command::kLanguageBig5:
      app.choices.language = static_cast<LanguageSet>(Offset(command, Command::kLanguageNone));
      MarkRadio(ui, Command::kLanguageNone, Command::kLanguageBig5, command);
      break;
    // Listed in place of a default label, so compilers can warn when a new command has no case.
    case Command::kCount: break;
  }
}

void OpenLink(App& app, const std::string& link) {
  // The shell's answer is not examined: a link that opens nothing just does nothing.
  app.platform.shell.Execute("open", link, std::string(), std::string(), kShowNormal);
}

}  // namespace tessel
