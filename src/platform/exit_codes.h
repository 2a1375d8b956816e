// The codes the process ends with: what a deployment script, a CI job or
// `tessel simulate` reads once the package or its uninstaller is done. One
// table, listed the same in the README and in `tessel simulate --help`.
#pragma once

namespace tessel {

enum ExitCode : int {
  kExitOk = 0,          // the run did what its log says (also: closed without a run)
  kExitStepFailed = 1,  // finished, but a step failed: a " failed" line, "zlib decompress error",
                        // an extracted file whose CRC is not correct, a listed file left undeleted
  kExitIntegrity = 2,   // the integrity check failed, or under "/a" an extracted file's CRC did not match
  kExitFatal = 3,       // a run-time error report, or an install folder refused: the run stopped
  kExitDeclined = 4,    // the uninstall question was not answered "y"
};

}  // namespace tessel
