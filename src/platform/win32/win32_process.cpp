#include "platform/win32/win32_platform.h"

namespace tessel {

// No clean-up of any kind: whatever runs is abandoned where it stands.
void Win32Process::End(int code) { ExitProcess(code); }

}  // namespace tessel
