#include "platform/window_texts.h"

namespace tessel {

namespace {

constexpr uint32_t kBlack = 0x000000, kRed = 0x0000FF, kBlue = 0xFF0000, kWhite = 0xFFFFFF, kFuchsia = 0xFF00FF;
constexpr uint32_t kGrey = kSystemColourFlag | kSysColourInactiveCaption;

}  // namespace

const ControlInit kInitialControls[] = {
    {Control::kMainWindow, kMainCaption, true, true, kBlack},
    {Control::kBackgroundBlue, "Label9", false, true, kBlack},
    {Control::kBackgroundGreen, "Label8", false, true, kBlack},
    {Control::kBackgroundRed, "Label7", false, true, kWhite},
    {Control::kInfoLabel, "Please don''t hack my work!", true, true, kRed},
    {Control::kViewerBar, "", false, true, kBlack},
    {Control::kFileList, "", true, true, kGrey},
    {Control::kPreviousButton, "-", true, true, kBlack},
    {Control::kNextButton, "+", true, true, kBlack},
    {Control::kSetupPanel, "", true, true, kBlack},
    {Control::kCopyrightLabel, nullptr, false, true, kBlue},  // kBuiltInCopyright
    {Control::kCrcGoodLabel, "install app crc is correctly", false, true, kRed},
    {Control::kAcceptLabel, "", true, true, kBlack},
    {Control::kCrcBadLabel,
     "Install app crc is bad,this it may be internet tranfer error,disk error,burn error,"
     "virus infeect,someone modify",
     false, true, kRed},
    {Control::kBrowseButton, "...", true, false, kBlack},
    {Control::kViewButton, "View", false, true, kBlack},
    {Control::kFolderEdit, "", true, false, kBlue},
    {Control::kSetupButton, "Setup", false, false, kBlack},
    {Control::kAcceptCheck, "I accept the license agreement", true, true, kRed},
    {Control::kSkipCrcCheck, "skip crc check", true, true, kFuchsia},
    {Control::kHelpButton, "?", true, true, kBlack},
    {Control::kUninstallButton, "Uninstall", false, true, kBlack},
    {Control::kLogView, nullptr, true, true, kBlack},  // kBuiltInLicence
    {Control::kProgressBar, "", false, true, kBlack},
};
// Counted here because the header declares the array without a size, so sizeof works only where
// the initialiser is seen.
const int kInitialControlCount = sizeof(kInitialControls) / sizeof(kInitialControls[0]);

const char* const kMenuCaptions[] = {
    "Return\tCtrl+R",
    "Max\tCtrl+F1",
    "Big\tCtrl+F2",
    "Normal\tCtrl+F3",
    "Small\tCtrl+F4",
    "Min\tCtrl+F5",
    "Background Color\tCtrl+F10",
    "Copy All\tCtrl+A",
    "<--\tCtrl+-",
    "-->\tCtrl++",
    "None\tCtrl+F6",
    "One\tCtrl+F7",
    "Second\tCtrl+F8",
    "Extract Current File\tCtrl+E",
    "Auto\tAlt+A",
    "Default\tAlt+D",
    "None\tAlt+N",
    "GB\tAlt+G",
    "Big5\tAlt+B",
};
static_assert(sizeof kMenuCaptions / sizeof kMenuCaptions[0] == static_cast<int>(Command::kCount),
              "one caption per command");
const uint8_t kMenuPlace[] = {0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 2, 2, 2, 0, 3, 3, 4, 4, 4};
static_assert(sizeof kMenuPlace == static_cast<int>(Command::kCount), "one place per command");
const char* const kSubMenuCaptions[] = {nullptr, "Font Set", "Convert methods", "Convert set", "Language Convert Set"};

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
