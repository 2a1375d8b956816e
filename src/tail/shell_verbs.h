// Records d, e and f: the verbs for programs (and libraries), for any file
// and for folders, registered by the install and removed by the uninstall.
#pragma once
#include <string>

#include "package/install_tail.h"
#include "run/app.h"

namespace tessel {

void RegisterShellVerbs(App& app);
// `class_shell_key` + "\" + verb + "\command" under HKEY_CLASSES_ROOT.
void RegisterShellVerb(App& app, const std::string& class_shell_key, const VerbRecord& verb);

// `own_folder` is the uninstaller's folder, where the programs were installed.
void RemoveShellVerbs(App& app, const std::string& own_folder);
// `class_shell_key` + "\" + verb with everything below it.
void RemoveShellVerb(App& app, const char* class_shell_key, const std::string& verb);

}  // namespace tessel
