#pragma once
// A scratch data root for world tests: the working directory moves into a fresh folder with a
// "Misc" folder while the object lives.

#include "engine/core/tests/TempDir.h"

#include <filesystem>

namespace zk::testing {

class ScratchDataRoot {
public:
    ScratchDataRoot() : cwd_(dir_.Path()) { std::filesystem::create_directories(dir_.Path("Misc")); }

    testutil::TempDir dir_;

private:
    testutil::ScopedWorkingDirectory cwd_;
};

} // namespace zk::testing
