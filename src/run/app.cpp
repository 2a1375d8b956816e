#include "run/app.h"

#include <cstring>

#include "package/file_table.h"
#include "run/run_texts.h"
#include "run/switches.h"

namespace tessel {

App::App(Platform& platform_in) : platform(platform_in) {}
App::~App() = default;

const std::string& App::FirstArgument() const { return platform.args.empty() ? no_argument_ : platform.args[0]; }

bool IsLogSwitch(const std::string& argument) {
  return argument.size() > kLogSwitchLength && std::memcmp(argument.data(), kLogSwitch, kLogSwitchLength) == 0;
}

void App::Log(const std::string& text) {
  if (log_to & kLogToView) platform.ui.LogAppend(text);
  if (!(log_to & kLogToFile)) return;
  if (!log_file_tried_) {
    log_file_tried_ = true;
    const std::vector<std::string>& args = platform.args;
    const std::string* a = args.data();
    const std::string* end = a + args.size();
    while (a != end && ++a != end) {
      if (IsLogSwitch(*a)) {
        log_file_ = platform.files.OpenWrite(a->c_str() + kLogSwitchLength);
        break;
      }
    }
  }
  if (log_file_) WriteAll(*log_file_, text);
}

void App::Report(const std::string& text, bool owned) {
  if (unattended) {
    LogLine(*this, "", text);
    EndProcess(platform.process, kExitFatal);
    return;
  }
  platform.ui.MessageBox(text, platform.ui.ApplicationTitle(), owned);
}

void LogLine(App& app, const char* head, const std::string& text, const char* tail) {
  if (tail == kFailed) RaiseOutcome(app.platform.process, kExitStepFailed);
  std::string line(head);
  line += text;
  line += tail;
  app.Log(line);
}

void App::FatalError(const std::string& subject) {
  std::string reason = platform.files.LastErrorText();  // first: before anything else sets the error
  std::string text = subject;
  text += "\r\n";
  text += reason;
  Report(text, false);
  EndProcess(platform.process, kExitFatal);
}

void App::LoadFileTable() {
  tessel::LoadFileTable(platform, *package, settings.file_table_position, &file_table);
}

}  // namespace tessel
