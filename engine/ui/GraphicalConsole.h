#pragma once

#include "engine/core/DebugView.h"
#include "engine/core/Mutex.h"
#include "engine/core/Range.h"
#include "engine/core/TextFileWriter.h"
#include "engine/platform/InputFacility.h"
#include "engine/base/Console.h"

#include <memory>
#include <vector>

namespace zk {

class Font;
class Sound;
class TextureHandle;

// The drop-down console: the debugger's view (every delivered line is kept for scroll-back and
// appended to "zkConsole.log"), and, while open, an input line with a history whose typed
// commands run on the current state, the engine or the console itself.
class GraphicalConsole final : public Console {
public:
    static constexpr float RepeatDelay = 0.25f;
    static constexpr float RepeatRate = 0.05f;
    static constexpr int32_t MinOutputSize = 128;
    static constexpr int32_t MinHistorySize = 8;

    GraphicalConsole();
    ~GraphicalConsole() override;

    void Open() override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    void HandleInput(float frameTime) override;
    void Update(float frameTime) override;
    void Draw() override;
    void Receive(const SharedString& line) override;
    DebugView* View() override { return &view_; }

    void OnEnter() override { Open(); }
    void Render() override { Draw(); }

    // Snapshots for the tests and the commands.
    std::vector<SharedString> OutputLines();
    const std::vector<SharedString>& History() const { return history_; }
    const SharedString& InputLine() const { return input_.text; }
    TextReceiver* InputReceiver() { return &input_; }
    float Slide() const { return slide_; }
    int32_t OutputSize() const { return outputSize_; }
    int32_t HistorySize() const { return historySize_; }
    void SetOutputSize(int32_t lines) { outputSize_ = lines < MinOutputSize ? MinOutputSize : lines; }
    void SetHistorySize(int32_t lines) { historySize_ = lines < MinHistorySize ? MinHistorySize : lines; }

    // The rows a line is shown on at a given width: at least one character per row, so a glyph
    // wider than the screen still moves on.
    static std::vector<Range> Wrap(const SharedString& line, Font* font, float width);

private:
    class ForwardingView final : public DebugView {
    public:
        explicit ForwardingView(GraphicalConsole& owner) : owner_(owner) {}
        void Receive(const SharedString& line) override { owner_.Receive(line); }

    private:
        GraphicalConsole& owner_;
    };

    void Execute();

    ForwardingView view_;
    std::unique_ptr<TextFileWriter> logFile_;
    Mutex lock_;
    std::unique_ptr<TextureHandle> texture_;
    Sound* sound_ = nullptr;
    bool resourcesMade_ = false;
    std::vector<SharedString> output_;   // newest first
    std::vector<SharedString> history_;  // newest first
    TextReceiver input_;
    int32_t inputLength_ = 0;
    float blink_ = 0.0f;
    float slide_ = 0.0f;
    int32_t historyCursor_ = -1;
    int32_t outputSize_ = MinOutputSize;
    int32_t historySize_ = MinHistorySize;
    bool open_ = false;
    std::vector<std::unique_ptr<ConsoleCommand>> commands_;
};

// The graphical console's creator for Console::creator.
std::unique_ptr<Console> CreateGraphicalConsole();

}  // namespace zk
