// Folders every program shares: the builder refuses them as a package's
// install folder, and the install run refuses to install into them, whoever
// named the folder (the user, "/d=", the package, an earlier install's
// "uninstallstring"). The uninstall's sweep of empty folders would remove
// other programs' folders there, and the files would mix with theirs.
#pragma once
#include <string>

namespace tessel {

// `below_drive`: a folder's parts below its drive, lower-case (ASCII), without
// trailing dots and blanks, joined by single backslashes ("program files").
// True for one of the shared folders: Program Files in its forms, Windows
// and its system folders, Users and ProgramData, a profile and its Desktop.
bool IsSharedFolderBelowDrive(const std::string& below_drive);

// A folder as the install run gets it: true for the root of a drive or of a
// network share, and for a shared folder on any drive. The parts are taken
// as Windows takes them: "." and empty ones dropped, ".." steps back, dots
// and blanks at a part's end ignored, "/" a backslash.
bool IsSharedInstallFolder(const std::string& folder);

}  // namespace tessel
