/*
 * Keeps a log of lines and a command line with history, and shows them on a sliding panel. Lines
 * enter through Receive and go newest first into output_ and to the log file. HandleInput edits
 * and runs the command line, Update moves the slide and trims both lists, and Draw paints from the
 * bottom up. Logging threads may reach output_, so it is used under lock_ until the destructor;
 * the history and the command line take no lock.
 */
#include "engine/ui/GraphicalConsole.h"

#include "engine/audio/AudioFacility.h"
#include "engine/audio/SoundGroup.h"
#include "engine/core/Debugger.h"
#include "engine/base/Engine.h"
#include "engine/base/Font.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/ui/UiServices.h"

#include <algorithm>
#include <cmath>

namespace zk {

namespace {

// The console owns its two buffer commands through commands_, so their reference to it stays
// valid. Their names are in capitals because Execute raises the typed line to capitals before the
// lookup.
class SetBufferCommand final : public ConsoleCommand {
public:
    explicit SetBufferCommand(GraphicalConsole& console) : console_(console) { name = "SETBUFFER"; }
    void Execute(const SharedString& args) override { console_.SetOutputSize(args.ToInt(0)); }

private:
    GraphicalConsole& console_;
};

class SetInputBufferCommand final : public ConsoleCommand {
public:
    explicit SetInputBufferCommand(GraphicalConsole& console) : console_(console) { name = "SETINPUTBUFFER"; }
    void Execute(const SharedString& args) override { console_.SetHistorySize(args.ToInt(0)); }

private:
    GraphicalConsole& console_;
};

}  // namespace

GraphicalConsole::GraphicalConsole() : view_(*this) {
    name = "zkConsole";
    view_.name = "zkEngine default graphical console";
    auto file = std::make_unique<TextFileWriter>(SharedString("zkConsole.log"), true);
    // Without the file the console keeps its lines in the output buffer only.
    if (file->IsOpen()) logFile_ = std::move(file);
    commands_.push_back(std::make_unique<SetBufferCommand>(*this));
    commands_.push_back(std::make_unique<SetInputBufferCommand>(*this));
    for (auto& command : commands_) AddCommand(command.get());
}

// Runs after the audio and render facilities are gone: reaches neither.
GraphicalConsole::~GraphicalConsole() {
    // Detached before the lock and the lines go, so no logging thread reaches them.
    if (Debugger::Get().GetView() == &view_) Debugger::Get().SetView(nullptr);
    // AddCommand was given bare pointers, so they are taken out before commands_ destroys the
    // objects.
    for (auto& command : commands_) RemoveCommand(command.get());
    logFile_.reset();
}

// Inserting at the front lets Draw start with the newest line and Update cut the oldest. Writing
// the file under the same lock keeps both in one order.
void GraphicalConsole::Receive(const SharedString& line) {
    MutexLock guard(lock_);
    output_.insert(output_.begin(), line);
    if (logFile_) logFile_->WriteLine(line);
}

std::vector<SharedString> GraphicalConsole::OutputLines() {
    MutexLock guard(lock_);
    return output_;
}

void GraphicalConsole::Open() {
    // Loaded at the first opening; the flag is set first, so a failed load is not repeated.
    if (!resourcesMade_) {
        resourcesMade_ = true;
        texture_.reset(ui::LoadTexture("Console.ZKT"));
        sound_ = ui::CreateSound("Console.WAV");
        Engine* engine = ui::TheEngine();
        if (sound_ && engine && engine->soundGroup) engine->soundGroup->Add(sound_);
    }
    open_ = true;
    ui::PlayOnce(sound_);
    if (InputFacility* input = ui::Input()) input->AddTextReceiver(&input_);
}

void GraphicalConsole::Close() {
    // The panel stays visible for a while: Update runs slide_ down, and Draw goes on until it is
    // zero.
    open_ = false;
    ui::PlayOnce(sound_);
    if (InputFacility* input = ui::Input()) input->RemoveTextReceiver(&input_);
}

void GraphicalConsole::HandleInput(float) {
    auto repeat = [](int key) { return ui::KeyRepeat(key, RepeatDelay, RepeatRate); };
    const int32_t historyCount = static_cast<int32_t>(history_.size());

    // Steps to older entries and stops at the last: with three entries the cursor goes -1, 0, 1,
    // 2, 2. The list may exceed historySize_ until Update trims it, hence the smaller of the two.
    // An empty history keeps the cursor at -1 and leaves the line alone.
    if (repeat(70)) {
        const int32_t n = std::min(historyCount, historySize_);
        historyCursor_ = std::min(historyCursor_ + 1, n - 1);
        if (historyCursor_ != -1) {
            input_.text = SharedString(history_[static_cast<size_t>(historyCursor_)].View());
            inputLength_ = input_.text.Length();
            input_.caret = static_cast<uint32_t>(inputLength_);
        }
    }
    if (repeat(71)) {
        historyCursor_ = std::max(historyCursor_ - 1, 0);
        // The history may have been cut below the cursor by a smaller SETINPUTBUFFER.
        if (historyCursor_ < historyCount) {
            input_.text = SharedString(history_[static_cast<size_t>(historyCursor_)].View());
            inputLength_ = input_.text.Length();
            input_.caret = static_cast<uint32_t>(inputLength_);
        }
    }

    if (Font* font = ui::DefaultFont()) {
        RenderFacility* render = ui::Render();
        const float limit = static_cast<float>((render ? render->viewportWidth : 0) - 30);
        // Drops characters from the end until the line fits: a viewport 640 wide allows 610. The
        // caret is pulled back so it does not point past the text.
        while (!input_.text.IsEmpty() && font->GetTextWidth(input_.text) > limit) {
            std::string_view text = input_.text.View();
            text.remove_suffix(1);
            input_.text.SetText(text);
            input_.caret = std::min<uint32_t>(input_.caret, static_cast<uint32_t>(text.size()));
        }
    }

    if (repeat(55) || repeat(89)) Execute();
}

void GraphicalConsole::Execute() {
    SharedString command(input_.text.Trim().View());
    command.ToUpper();

    // The line as typed is shown and logged, and remembered.
    const SharedString typed = input_.text;
    Receive(typed);
    history_.insert(history_.begin(), typed);
    historyCursor_ = -1;
    input_.text = SharedString();
    input_.caret = 0;
    inputLength_ = 0;

    // For "SETBUFFER 200" the blank is at 9, so the name is the first nine characters and the
    // arguments start at 10.
    const int32_t blank = command.Find(' ');
    const SharedString commandName = command.Substring(0, blank);
    SharedString args;
    if (blank + 1 < command.Length()) args = command.SubstringFrom(blank + 1);

    Engine* engine = ui::TheEngine();
    // The current state is asked first, then the engine, then the console's own commands; the
    // first to accept ends the search.
    if (engine && engine->current && engine->current->ExecuteCommand(commandName, args)) return;
    if (engine && engine->ExecuteCommand(commandName, args)) return;
    if (ExecuteCommand(commandName, args)) return;
    Receive("Command not recognized");
}

void GraphicalConsole::Update(float dt) {
    // Never the engine's current state, so nothing else advances its time.
    timeInState += dt;
    // One blink lasts about 0.63 s (2 pi / 10), and Draw shows the caret during the positive half.
    blink_ = std::sin(10.0f * timeInState);
    slide_ = open_ ? std::min(slide_ + dt, 1.0f) : std::max(slide_ - dt, 0.0f);

    // Cut only after a quarter's growth, so trimming happens once every several lines.
    {
        MutexLock guard(lock_);
        // With a size of 100 the cut waits for 125 lines, then drops the 25 at the end, the
        // oldest.
        if (static_cast<float>(output_.size()) >= 1.25f * static_cast<float>(outputSize_)) {
            output_.resize(static_cast<size_t>(outputSize_));
            output_.shrink_to_fit();
        }
    }
    if (static_cast<float>(history_.size()) >= 1.25f * static_cast<float>(historySize_)) {
        history_.resize(static_cast<size_t>(historySize_));
        history_.shrink_to_fit();
    }
}

// Splits a line into rows of start and length. Without a font the whole line is one row; an empty
// line gives none and takes no height in Draw.
std::vector<Range> GraphicalConsole::Wrap(const SharedString& line, Font* font, float width) {
    std::vector<Range> ranges;
    const int32_t length = line.Length();
    int32_t start = 0;
    while (start < length) {
        int32_t end = length;
        if (font) {
            const Range rest{start, length - start};
            end = font->FindBreak(line, width, &rest);
        }
        // Takes at least one character, or start would not advance and the loop would not end.
        if (end <= start) end = start + 1;
        if (end > length) end = length;
        ranges.push_back(Range{start, end - start});
        start = end;
    }
    return ranges;
}

void GraphicalConsole::Draw() {
    if (slide_ == 0.0f) return;
    RenderFacility* render = ui::Render();
    SpriteRenderer* sprites = render ? render->spriteRenderer : nullptr;
    if (!sprites) return;

    const float viewportWidth = static_cast<float>(render->viewportWidth);
    const float viewportHeight = static_cast<float>(render->viewportHeight);
    const uint8_t colour[4] = {ui::AlphaByte(slide_ * 0.7f + 0.3f), 255, 255, 255};
    // The panel's top edge: at height 480 and slide_ 0.25 it is -360, so the lower quarter shows.
    const float offset = static_cast<float>(static_cast<int32_t>(-viewportHeight * (1.0f - slide_)));

    const FloatRect background{0.0f, offset, viewportWidth, offset + viewportHeight};
    sprites->DrawTextureStretched(texture_.get(), nullptr, &background, colour, BlendAlpha);

    Font* font = ui::DefaultFont();
    const int32_t h = ui::LineHeight(font);
    SharedString prompt;
    SharedString::Format(prompt, "> %s", input_.text.CStr());
    const float promptY = static_cast<float>(static_cast<int32_t>(offset + viewportHeight - 2.0f * static_cast<float>(h)));
    const float promptAt[2] = {10.0f, promptY};
    sprites->DrawText(prompt, promptAt, 9, colour, font, true);
    if (blink_ > 0.0f) {
        const float caretAt[2] = {static_cast<float>(ui::TextWidth(font, prompt) + 10), promptY};
        sprites->DrawText("_", caretAt, 9, colour, font, true);
    }

    // Held for the whole loop, because an insertion by Receive would invalidate the iterators into
    // output_.
    MutexLock guard(lock_);
    float y = promptY - 2.0f * static_cast<float>(h);
    const float step = static_cast<float>(h + 2);
    for (const SharedString& line : output_) {
        const std::vector<Range> rows = Wrap(line, font, viewportWidth - 20.0f);
        // Moves up by the whole line, then draws its rows downwards: with h = 16, two rows move y
        // up 36 and are drawn at y and y + 18.
        y -= static_cast<float>(rows.size()) * step;
        float rowY = y;
        for (const Range& row : rows) {
            const float at[2] = {10.0f, rowY};
            sprites->DrawTextRange(line, &row, at, 9, colour, font, false);
            rowY += step;
        }
        // The line's first row is already above the top edge, and older lines would be higher
        // still.
        if (y + step < 0.0f) break;
    }
}

std::unique_ptr<Console> CreateGraphicalConsole() { return std::make_unique<GraphicalConsole>(); }

}  // namespace zk
