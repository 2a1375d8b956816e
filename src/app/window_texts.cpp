/*
 * Holds the wording and starting state of the window's controls as constant data. The table pairs
 * each control with its first text and two flags, and the two strings after it belong to the rows
 * that hold nullptr.
 */
#include "app/window_texts.h"

namespace tessel {

// The last flag is false for just the browse button, the folder edit and the Setup button, the
// three that AcceptToggle switches with the licence box. A nullptr text is not an empty one: its
// row takes the constant named beside it.
const ControlInit kInitialControls[] = {
    {Control::kMainWindow, kMainCaption, true, true},
    {Control::kLabel9, "Label9", false, true},
    {Control::kLabel8, "Label8", false, true},
    {Control::kLabel7, "Label7", false, true},
    {Control::kInfoLabel, "Please don''t hack my work!", true, true},
    {Control::kViewerBar, "", false, true},
    {Control::kFileList, "", true, true},
    {Control::kPreviousButton, "-", true, true},
    {Control::kNextButton, "+", true, true},
    {Control::kSetupPanel, "", true, true},
    {Control::kCopyrightLabel, nullptr, false, true},  // kBuiltInCopyright
    {Control::kCrcGoodLabel, "install app crc is correctly", false, true},
    {Control::kAcceptLabel, "", true, true},
    {Control::kCrcBadLabel,
     "Install app crc is bad,this it may be internet tranfer error,disk error,burn error,"
     "virus infeect,someone modify",
     false, true},
    {Control::kBrowseButton, "...", true, false},
    {Control::kViewButton, "View", false, true},
    {Control::kFolderEdit, "", true, false},
    {Control::kSetupButton, "Setup", false, false},
    {Control::kAcceptCheck, "I accept the license agreement", true, true},
    {Control::kSkipCrcCheck, "skip crc check", true, true},
    {Control::kHelpButton, "?", true, true},
    {Control::kUninstallButton, "Uninstall", false, true},
    {Control::kLogView, nullptr, true, true},  // kBuiltInLicence
    {Control::kProgressBar, "", false, true},
};
// Bytes of the table over bytes of one row, 24 with the rows above, so a new row is counted by
// itself.
const int kInitialControlCount = sizeof(kInitialControls) / sizeof(kInitialControls[0]);

// Adjacent literals join into one string, so each visible line needs its own \r\n; a piece without
// it would run into the next.
const char* const kBuiltInLicence =
    "Terms of use\r\n"
    "\r\n"
    "This installer was made with Tessel. The package it carries belongs to its\r\n"
    "author, who sets the terms under which you may use it.\r\n"
    "\r\n"
    "1. You may install and use the software on your own computers.\r\n"
    "2. You may not sell, rent or lend the package without the author's consent.\r\n"
    "3. You may not change the package or remove its notices.\r\n"
    "4. The software comes as it is, without any warranty, to the extent the\r\n"
    "   law allows.\r\n"
    "5. The author is not liable for any damage that arises from its use,\r\n"
    "   to the extent the law allows.\r\n"
    "6. Uninstall the software if you do not accept these terms.\r\n"
    "\r\n"
    "Tick the box below to accept these terms and continue.\r\n"
    "\r\n"
    "Thank you for choosing this software.\r\n"
    "\r\n"
    "The Tessel developers\r\n"
    "2026-12-22\r\n";

const char* const kBuiltInCopyright = "Packaged with Tessel";

}  // namespace tessel
