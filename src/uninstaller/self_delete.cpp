#include "uninstaller/self_delete.h"

#include "package/strings.h"
#include "uninstaller/removal.h"

namespace tessel {

std::string SelfDeleteBatchText(const std::string& own_path) {
  const std::string p = Quoted(own_path);
  return ":try\r\n"
         "del " + p + "\r\n"
         "if exist " + p + " goto try\r\n"
         "del %0\r\n";
}

void ScheduleSelfDelete(App& app) {
  Files& files = app.platform.files;
  const std::string own_path = files.OwnPath();
  const std::string batch = OwnFolder(app.platform) + kSelfDeleteBatchName;
  {
    StreamPtr out = files.OpenWrite(batch);
    if (!out || !WriteAll(*out, SelfDeleteBatchText(own_path))) {
      app.FatalError(batch);
      return;
    }
  }
  // Quoted, so an own folder with blanks starts the batch file and not
  // whatever program the first word of its path happens to name.
  app.platform.shell.StartHiddenIdle(Quoted(batch));
}

}  // namespace tessel
