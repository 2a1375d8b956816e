/*
 * Defines the table of control captions and starting states, plus two texts kept outside it. A row
 * with a null caption has its text in one of those two constants, so code walking the table must
 * supply it rather than use the caption as a string.
 */
#include "platform/window_texts.h"

namespace tessel {

// The visible flags of the five docked controls match those in kMainDocking. Change them together,
// or the two tables disagree on which strips take room at the start.
const ControlInit kInitialControls[] = {
    {Control::kMainWindow, kMainCaption, true, true},
    {Control::kBackgroundBlue, "Label9", false, true},
    {Control::kBackgroundGreen, "Label8", false, true},
    {Control::kBackgroundRed, "Label7", false, true},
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
// Counted here because the header declares the array without a size, so sizeof works only where
// the initialiser is seen.
const int kInitialControlCount = sizeof(kInitialControls) / sizeof(kInitialControls[0]);

// The pieces join into one string, so each line carries its own CR LF; a line added without it
// would run into the next.
const char* const kBuiltInLicence =
    "Terms of use\r\n"
    "\r\n"
    "This package is its author's.\r\n"
    "\r\n"
    "1. Use it on your own computers.\r\n"
    "2. Do not sell, rent or lend it.\r\n"
    "3. Keep its notices.\r\n"
    "4. It comes without warranty.\r\n"
    "5. No liability for its use.\r\n"
    "6. If not, do not install it.\r\n"
    "\r\n"
    "Its author may change them.\r\n"
    "Your country's law applies.\r\n"
    "Ask the author.\r\n"
    "\r\n"
    "Tick the box to agree.\r\n"
    "\r\n"
    "Thanks.\r\n"
    "The Tessel developers\r\n"
    "2026-12-22\r\n";

const char* const kBuiltInCopyright = "Packaged with Tessel";

}  // namespace tessel
