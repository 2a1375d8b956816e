// The command-line switches every run reads: the first argument chooses the
// mode, "/log=" may follow it.
#pragma once
#include <cstddef>
#include <string>

namespace tessel {

constexpr const char* kSwitchAuto = "/a";
constexpr const char* kSwitchSkipCrc = "/c";
constexpr const char* kSwitchUninstall = "/u";
constexpr const char* kSwitchView = "/v";
// After the first argument, in any order.
constexpr const char* kLogSwitch = "/log=";
constexpr size_t kLogSwitchLength = 5;

// "/log=" followed by a path.
bool IsLogSwitch(const std::string& argument);

}  // namespace tessel
