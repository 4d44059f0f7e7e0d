#pragma once

#include "engine/core/SharedString.h"
#include "engine/ui/MenuScreen.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zk {
class Sprite;
}

namespace zk::app {

// The screen a single-player level ends on, "EndLevel": the result picture and text; a key or
// click leads on (to the mission selection after a pass, to the highscores after a failure).
// Under the result it shows the player's next step: after a pass, the language file's lines for
// the highest unlocked mission index u, which describe mission u + 1 (the one a pass of the
// newest mission has just opened); after a failure, the lines that offer the same mission again.
class EndOfLevelScreen final : public MenuScreen {
public:
    static constexpr int32_t TextLastPassed = 16383;
    static constexpr int32_t TextPassed = 16384;
    static constexpr int32_t TextFailed = 16385;
    // Per highest unlocked index u: key NextStepKey + 100 u holds the line count, the lines
    // follow it.
    static constexpr int32_t NextStepKey = 10110;
    static constexpr int32_t NextStepStride = 100;
    // After a failure: the line count at TryAgainKey, the lines follow it.
    static constexpr int32_t TryAgainKey = 16390;
    // Where the result text and the next-step lines go, from the screen centre.
    static constexpr float TextY = -128.0f;
    static constexpr float NextStepY = 84.0f;
    static constexpr float NextStepSpacing = 20.0f;

    EndOfLevelScreen();
    ~EndOfLevelScreen() override;

    void SetPassed(bool value) { passed = value; }

    void HandleInput() override;
    void DrawItems() override;

    // Passed with the running mission the last one (or beyond).
    bool LastMissionPassed() const;
    // The picture and the language key of the result.
    Sprite* ResultPicture() const;
    int32_t ResultTextKey() const;
    // The next-step lines of index u; none when its count is missing or not positive.
    static std::vector<SharedString> NextStepLines(int32_t u);
    // The lines shown after a failure; none when their count is missing or not positive.
    static std::vector<SharedString> TryAgainLines();
    // The lines under the result as this screen shows them now.
    std::vector<SharedString> StepLines() const;

    bool passed = false;
    std::unique_ptr<Sprite> passedPicture;
    std::unique_ptr<Sprite> failedPicture;
    std::unique_ptr<Sprite> lastPicture;
};

}  // namespace zk::app
