// The fixed texts of the package viewer, byte for byte as they reach the
// log, the title and the question box; odd spelling and blanks are the
// product's. Names differ from the runs' (run/run_texts.h) where the
// texts differ, so both may be included together.
#pragma once

namespace tessel {

// Navigation and display.
constexpr const char* kViewHeading = "view logs by tessel installer -15.0 ";
constexpr const char* kViewHint = "right click me ,show a menu,can set font,and more function...\r\n";
constexpr const char* kStreamBig = "stream is big,skip read";
constexpr const char* kStreamBad = "stream is bad";

// Extraction of one file.
constexpr const char* kOverwriteQuestion = " is exists,overwrite?";
constexpr const char* kOverwriteYes = "yes";
constexpr const char* kOverwriteNo = "NO";
constexpr const char* kExtractFinish = "extract finish...";
constexpr const char* kUnsafeExtractPath = "unsafe path,skip extract";
constexpr const char* kExtractFailed = " failed";

}  // namespace tessel
