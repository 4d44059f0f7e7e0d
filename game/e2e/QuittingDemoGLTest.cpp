// Quitting the program as a player does, on the program's own code over the generated data tree,
// headless, driven only by SDL events through the engine's frame, the frames run as the program's
// game loop runs them (while the engine is running). The main menu's Exit item asks the quit
// question over the darkened menu: "No" (Return on the answer it opens with, or N) closes it and
// the program goes on; Escape on the main menu with no game to resume asks it too, Right and
// Return on "Yes" end the game loop. "EXIT" typed into the console ends it as well.
//
// The picture is written under $ZK_TEST_BINARY_DIR/pictures:
// "quit_question": the main menu darkened, the question "Do you really want to quit?" in the
//     middle with "Yes" and "No" below it, "No" highlighted.
#include "game/e2e/FrontEndRig.h"

#include "engine/ui/ExitItem.h"

#include <string>

namespace zk {
namespace {

using frontendtest::Height;
using frontendtest::Luma;
using frontendtest::Width;

class Quitting : public frontendtest::FrontEndRig {
protected:
    void SetUp() override {
        frontendtest::FrontEndRig::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(OnTheMainMenu());
        MoveTo(Width - 5, 5);
    }

    // The program's game loop for at most `cap` frames: the frames it ran before it ended.
    int GameLoop(int cap) {
        int frames = 0;
        while (engine_->IsRunning() && frames < cap) {
            Frame();
            ++frames;
        }
        return frames;
    }
    ExitItem& Exit() { return *menus_->exitItem; }
    // The mean brightness of the middle of the picture and of its top band.
    static int MeanLuma(const RenderFacility::PixelArray& p, int y0, int y1) {
        long sum = 0, n = 0;
        for (int y = y0; y < y1; y += 3)
            for (int x = 0; x < Width; x += 3, ++n) sum += Luma(p[size_t(y) * Width + size_t(x)]);
        return n > 0 ? int(sum / n) : 0;
    }
};

TEST_F(Quitting, TheExitItemAsksAndYesEndsTheGameLoop) {
    ASSERT_TRUE(engine_->IsRunning());
    ASSERT_FALSE(menus_->resumeItem->IsEnabled()) << "no game to resume";
    const RenderFacility::PixelArray menu = Capture();

    // Down to the Exit item, Return: the question, "No" selected.
    int32_t exitIndex = -1;
    for (int32_t i = 0; i < menus_->mainMenu.ItemCount(); ++i)
        if (menus_->mainMenu.Item(i) == &Exit()) exitIndex = i;
    ASSERT_GE(exitIndex, 0) << "no Exit item on the main menu";
    ASSERT_TRUE(FocusItem(menus_->mainMenu, exitIndex));
    Tap(Key::Return);
    ASSERT_TRUE(Exit().IsOpen()) << "Return on Exit: no question";
    EXPECT_EQ(Exit().Selection(), ExitItem::AnswerNo);
    EXPECT_EQ(GameLoop(15), 15) << "asking is not quitting";
    const RenderFacility::PixelArray asked = Capture();
    ASSERT_EQ(asked.size(), size_t(Width) * Height);
    testing::SavePpm("pictures", "quit_question", asked, Width, Height);
    // The menu darkened above the question, the question's picture and text in the middle.
    EXPECT_LT(MeanLuma(asked, 0, 150), MeanLuma(menu, 0, 150) / 2 + 2) << "the menu is not darkened";
    int changed = 0;
    for (int y = Height / 2 - 60; y < Height / 2 + 60; y += 2)
        for (int x = Width / 2 - 150; x < Width / 2 + 150; x += 2)
            changed += std::abs(Luma(asked[size_t(y) * Width + size_t(x)]) - Luma(menu[size_t(y) * Width + size_t(x)])) > 30;
    EXPECT_GT(changed, 1000) << "no question in the middle";

    // Return on "No": the question closes, the program goes on.
    Tap(Key::Return);
    EXPECT_FALSE(Exit().IsOpen()) << "Return on No";
    EXPECT_EQ(GameLoop(10), 10) << "No ended the program";
    EXPECT_EQ(engine_->current, &menus_->mainMenu);
    // N answers no as well.
    Tap(Key::Return);
    ASSERT_TRUE(Exit().IsOpen());
    Tap(Key::N);
    EXPECT_FALSE(Exit().IsOpen()) << "N";
    EXPECT_EQ(GameLoop(10), 10) << "N ended the program";

    // Escape with nothing to resume asks too; Right selects "Yes", Return ends the loop.
    Tap(Key::Escape);
    ASSERT_TRUE(Exit().IsOpen()) << "Escape on the main menu: no question";
    Tap(Key::Right);
    EXPECT_EQ(Exit().Selection(), ExitItem::AnswerYes);
    EXPECT_EQ(GameLoop(10), 10) << "selecting is not quitting";
    Key(Key::Return, true);
    EXPECT_LE(GameLoop(100), 2) << "Return on Yes: the game loop goes on";
    EXPECT_FALSE(engine_->IsRunning());
    Key(Key::Return, false);
}

TEST_F(Quitting, ExitTypedIntoTheConsoleEndsTheGameLoop) {
    UseConsole();
    Tap(Key::Grave);
    ASSERT_TRUE(engine_->console->IsOpen()) << "the key left of 1: no console";
    Type("EXI");
    EXPECT_EQ(GameLoop(5), 5);
    Type("T");
    Key(Key::Return, true);
    EXPECT_LE(GameLoop(100), 2) << "EXIT: the game loop goes on";
    EXPECT_FALSE(engine_->IsRunning());
    Key(Key::Return, false);
}

}  // namespace
}  // namespace zk
