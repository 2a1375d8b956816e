// The fixed texts of the install and uninstall runs, byte for byte as they
// reach the log, the captions and the registry: odd spelling and blanks are
// the product's. Kept in one place so a text is changed once; equal texts are
// merged by the linker, so naming them costs the stub nothing.
#pragma once

namespace tessel {

// --- Shared by both runs and start-up ---------------------------------------
constexpr const char* kExitCaption = "exit";  // the Setup or Uninstall button when done
constexpr const char* kUninstallerName = "uninstall.exe";
// Ends the line of every step that could not be done. Given to LogLine as
// its tail, it also raises the run's outcome: one object in the whole
// program, so LogLine knows it by its address.
inline constexpr char kFailed[] = " failed\r\n";
constexpr const char* kOpenVerb = "open";
// The parent of every application's uninstall key, ending in a backslash.
constexpr const char* kUninstallKey = "software\\microsoft\\windows\\currentversion\\uninstall\\";
// The same key, spelled as the install opens it to add the application's key.
constexpr const char* kUninstallRoot = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr const char* kRunKey = "software\\microsoft\\windows\\currentversion\\run";
constexpr const char* kLinkExtension = ".lnk";

// --- Install run ------------------------------------------------------------
constexpr const char* kNoFolder = "please select a folder to install";
constexpr const char* kSharedFolder = " is shared by other programs,please select a folder of its own";
constexpr const char* kUnableToCreate = " unable to create";
constexpr const char* kPackageEndedEarly = "the package ended early,please download it again";
constexpr const char* kInstallHeading = "install logs by tessel installer -15.0";
constexpr const char* kTotal = "total ";
constexpr const char* kFilesToExtract = " files to extract...\r\n";
constexpr const char* kUnsafeExtract = "unsafe path,skip extract ";
constexpr const char* kUnsafeLink = "unsafe path,skip link ";
constexpr const char* kUnsafeRegistry = "unsafe path,skip registry ";
constexpr const char* kSizeDiffers = "filesize not same with install app,now overwrite \r\n";
constexpr const char* kCrcDiffers = "crc not same with install app,now overwrite \r\n";
constexpr const char* kCrcSame = " crc is same with the install app included,skip extract\r\n";
constexpr const char* kNewCreated = " is new created\r\n";
constexpr const char* kCrcIgnored = " extracted,crc ignore checked\r\n";
constexpr const char* kCrcCorrect = " extracted,crc is correctly\r\n";
constexpr const char* kCrcWrong = " extracted,but crc not correctly\r\n";
constexpr const char* kRegExtension = ".reg";

// ".reg" import and the registration list.
constexpr const char* kImportLine = "autoimport registry files ";
constexpr const char* kImportHint =
    "if install app not worked,please import the registry file manauge\r\n";
constexpr const char* kRegedit = "regedit";
constexpr const char* kSilentSwitch = "/s ";
constexpr const char* kRegisterLine = "register ";
constexpr const char* kRegistered = " succeful\r\n";
constexpr const char* kRegServer = "/RegServer";
constexpr const char* kExeExtension = ".exe";

// The program run after the install.
constexpr const char* kExecuteLine = "execute ";

// The uninstaller written into the install folder; the last three follow
// its path.
constexpr const char* kCreateUninstallerLine = "create uninstall app\r\n";
constexpr const char* kUninstallerCreated = " created\r\n";
constexpr const char* kUninstallerOverwritten = " crc is not same,overwrite\r\n";
constexpr const char* kUninstallerKept = " crc is same,skip write\r\n";

// --- Uninstall run ----------------------------------------------------------
constexpr const char* kUninstallQuestion = "do you realy want to uninstall the app now?";
constexpr const char* kUninstallYes = "y";
constexpr const char* kUninstallNo = "n";
constexpr const char* kWaitCaption = "please wait!---";
constexpr const char* kFinishCaption = "finish uninstall";
constexpr const char* kUninstallHeading = "uninstall logs by tessel install-uninstall app";
constexpr const char* kTooManyFiles = " file is so much,not adding the filedelete logs\r\n";
constexpr const char* kUnsafeDelete = "unsafe path,skip delete ";
constexpr const char* kLinkedDelete = "link in path,skip delete ";
constexpr const char* kUnsafeFolder = "unsafe name,skip folder ";
constexpr const char* kFolderNotEntered = "cannot enter,skip folder ";
constexpr const char* kFileDeleted = " crc same ,deleted\r\n";
constexpr const char* kFoldersLine = "remove ";
constexpr const char* kFoldersTail = " possible subfolder\r\n";
constexpr const char* kSelfDeleteLine = "shutdown then delete ";

// --- Record families: the install's texts, then the removal's ----------------
// Uninstall key.
constexpr const char* kUninstallKeyLine = "write registry uninstall key ";
constexpr const char* kDisplayName = "displayname";
constexpr const char* kUninstallString = "uninstallstring";
// The full entry of a package with an identity, named as Windows reads them.
constexpr const char* kDisplayVersion = "DisplayVersion";
constexpr const char* kPublisher = "Publisher";
constexpr const char* kDisplayIcon = "DisplayIcon";
constexpr const char* kInstallLocation = "InstallLocation";
constexpr const char* kQuietUninstallString = "QuietUninstallString";
constexpr const char* kEstimatedSize = "EstimatedSize";
constexpr const char* kNoModify = "NoModify";
constexpr const char* kNoRepair = "NoRepair";
constexpr const char* kQuietSwitch = " /u";
constexpr const char* kRemoveUninstallKeyLine = "remove registry uninstall key ";

// Autorun.
constexpr const char* kAutorunLine = "check and confirm write to registry autorun ";
constexpr const char* kRemoveAutorunLine = "remove registry autorun ";

// Shell verbs. The removal's exe and dll lines have no blank before the path.
constexpr const char* kExeShellLine = "registry exe shell ";
constexpr const char* kDllShellLine = "registry dll shell ";
constexpr const char* kAnyShellLine = "registry anyfile shell ";
constexpr const char* kFolderShellLine = "registry folder shell ";
constexpr const char* kRemoveExeShellLine = "remove registry exe shell";
constexpr const char* kRemoveDllShellLine = "remove registry dll shell";
constexpr const char* kRemoveAnyShellLine = "remove registry anyfile shell ";
constexpr const char* kRemoveFolderShellLine = "remove registry folder shell ";
constexpr const char* kExeShell = "exefile\\shell";
constexpr const char* kDllShell = "dllfile\\shell";
constexpr const char* kAnyShell = "*\\shell";
constexpr const char* kFolderShell = "folder\\shell";
constexpr const char* kCommand = "command";
constexpr const char* kQuotedDocument = "\"%1\"";

// File type.
constexpr const char* kFileTypeLine = "registry filetype reg ";
constexpr const char* kApplications = "Applications";
constexpr const char* kOpenCommand = "\\Shell\\Open\\Command";
constexpr const char* kDefaultIcon = "\\DefaultIcon";
constexpr const char* kShell = "\\Shell";
constexpr const char* kCommandKey = "\\Command";
constexpr const char* kFirstIcon = ",0";
constexpr const char* kClassSuffix = "file";
constexpr const char* kRemoveFileTypeLine = "remove registery ";

// Key removals, one text per record.
constexpr const char* kKeyRemovalLines[3] = {"supperkill,remove registry ",
                                             "supperkill,remove registry2 ",
                                             "supperkill,remove registry3 "};

// Shortcuts. The four texts of one kind of shortcut, each appended after the
// shortcut file's path, CR LF included.
struct ShortcutTexts {
  const char* rewritten;    // existing, pointing elsewhere
  const char* left_alone;   // existing, pointing to the wanted target
  const char* unreadable;   // existing but not a readable shortcut
  const char* created;      // missing
};
inline constexpr ShortcutTexts kDesktopShortcutTexts = {
    "  link is not same ,rewrite \r\n",
    "  link is  same ,skip write \r\n",
    "  link is bad,rewrite \r\n",
    "  newcreate \r\n",
};
inline constexpr ShortcutTexts kGroupShortcutTexts = {
    " link is not same,rewrite\r\n",
    " link is same,skip write\r\n",
    " link is bad,rewrite\r\n",
    " new created\r\n",
};
constexpr const char* kGroupLine = "create program group name ";
constexpr const char* kDesktopRemoved = "desktop lnk has removed\r\n";
constexpr const char* kRemoveGroupShortcutLine = "delete program group shortcut ";
constexpr const char* kRemoveGroupLine = "delete program group name ";

// Extra files.
constexpr const char* kExtraFileDeleted = "deleted file ";

}  // namespace tessel
