#include "uninstaller/self_delete.h"

#include "package/strings.h"
#include "platform/name_chars.h"
#include "tail/removal.h"

namespace tessel {

std::string SelfDeleteBatchText(const std::string& own_path, unsigned codepage) {
  // The command processor expands "%" even inside quotes: "%1x" would name
  // another program's file, "%0&md x" would close the quotes and run a
  // command. Doubled, each "%" stands for itself; nothing else in a folder
  // name is special between quotes.
  std::string p = Quoted(own_path);
  for (size_t i = p.size(); i-- > 0;)
    if (p.data()[i] == '%') p.insert(p.begin() + i, '%');
  std::string text = ":try\r\ndel ";
  text += p;
  text += "\r\nif exist ";
  text += p;
  text += " goto try\r\ndel ";
  // Wine's command processor expands the text "%0" stands for once more, so
  // the "%" of such a folder would come back to life there: the batch file,
  // beside the program, is then named outright.
  if (p.size() == own_path.size() + 2) {
    text += "%0";
  } else {
    text.append(p, 0, FindLastChar(codepage, p, "\\") + 1);
    text += kSelfDeleteBatchName;
    text += '"';
  }
  text += "\r\n";
  return text;
}

void ScheduleSelfDelete(App& app) {
  Files& files = app.platform.files;
  Text& text = app.platform.text;
  // The command processor reads the batch file in the OEM code page: "é" of
  // the ANSI page 1252 would name another file there and the uninstaller
  // would stay. A character the OEM page lacks would be replaced by a
  // look-alike, so only a path that converts back to itself is used.
  std::string path = files.OwnPath();
  unsigned codepage = NameCodePage();
  const unsigned oem = text.OemCodePage();
  std::string converted = text.ConvertCodePage(path, codepage, oem);
  if (!converted.empty() && text.ConvertCodePage(converted, oem, codepage) == path) {
    path = converted;
    codepage = oem;
  }
  const std::string batch = OwnFolder(app.platform) + kSelfDeleteBatchName;
  {
    StreamPtr out = files.OpenWrite(batch);
    if (!out || !WriteAll(*out, SelfDeleteBatchText(path, codepage))) {
      app.FatalError(batch);
      return;
    }
  }
  // Quoted, so an own folder with blanks starts the batch file and not
  // whatever program the first word of its path happens to name.
  app.platform.shell.StartHiddenIdle(Quoted(batch));
}

}  // namespace tessel
