/*
 * Loads raw bytes into the log directly, or builds the converted text in full before clearing it.
 */
#include "viewer/display.h"

#include "viewer/text_conversion.h"

namespace tessel {

void DisplayFileData(App& app, const std::string& data) {
  Ui& ui = app.platform.ui;
  const ViewerChoices& choices = app.choices;
  if (choices.method == ConvertMethod::kNone) {
    ui.LogLoad(data);
    return;
  }
  // Joined first, since JoinLines would drop the CRs that StripTags leaves in place of tags.
  std::string text = StripTags(JoinLines(data));
  if (choices.method == ConvertMethod::kSecond) text = ReplaceEntities(text);
  text = ConvertLanguage(app.platform.text, text, choices.language);
  ui.LogClear();
  ui.LogAppend(text);
}

}  // namespace tessel
