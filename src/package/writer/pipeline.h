// The writer's worker pipeline: every file's block made in parallel and
// handed over in file order.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "package/writer/file_input.h"

namespace tessel::writer {

// Calls `take` with each file's block in file order. Workers run ahead of the
// consumer by a bounded window, in count and in input bytes.
bool MakeFileBlocks(const std::vector<PackageFile>& files,
                    const std::function<bool(FileBlock&)>& take, std::string* error);

}  // namespace tessel::writer
