/*
 * Implements the engine's console commands as small objects that share one base class holding a
 * reference to the Engine. Each Execute receives the argument text and reads or changes engine
 * state directly: the flag word, the time scalar, the state stack or the render facility; others
 * go to the Debugger or the texture factory. The commands keep no changing state of their own, so
 * every effect lives in those shared objects. RegisterEngineCommands builds them all, enters raw
 * pointers in the engine's command map and leaves ownership with the engine, which keeps those
 * pointers valid.
 */
#include "engine/base/EngineCommands.h"

#include "engine/core/Debugger.h"
#include "engine/base/Engine.h"
#include "engine/base/Console.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/TextureFactory.h"

#include <cmath>
#include <limits>
#include <memory>

namespace zk {

SharedString VersionString;

namespace {

// Index of the first character that is not a space (the text's length when there is none).
int32_t SkipBlanks(const SharedString& text) {
    // Only the space character counts as blank; a tab ends the skipping and is taken as the
    // argument's first character.
    int32_t i = 0;
    const int32_t n = text.Length();
    while (i < n && text[i] == ' ') ++i;
    return i;
}

class EngineCommand : public ConsoleCommand {
public:
    EngineCommand(Engine& engine, const char* commandName) : engine_(engine) { name = commandName; }

protected:
    Engine& engine_;
};

class ExitCommand final : public EngineCommand {
public:
    explicit ExitCommand(Engine& engine) : EngineCommand(engine, "EXIT") {}
    // Clears FlagRunning and tears nothing down; the change shows only to code that asks
    // IsRunning.
    void Execute(const SharedString&) override { engine_.StopRunning(); }
};

// The five statistics switches: "0" off, "1" on, anything else (or nothing) toggles.
class CounterCommand final : public EngineCommand {
public:
    // The label pointer is kept, not the text, so it must outlive the command; the string literals
    // passed at registration do.
    CounterCommand(Engine& engine, const char* commandName, uint32_t flag, const char* label)
        : EngineCommand(engine, commandName), flag_(flag), label_(label) {}

    void Execute(const SharedString& args) override {
        const int32_t i = SkipBlanks(args);
        // Only the first non-blank character decides, so "10" switches on. An empty or blank
        // argument gives '\0', which falls through to the toggle.
        const char c = i < args.Length() ? args[i] : '\0';
        uint32_t flags = engine_.Flags();
        if (c == '0') {
            // Only this counter's bit changes. With the engine running and the FPS counter shown
            // the word is 0x03; switching FPS off leaves 0x01, so FlagRunning survives.
            flags &= ~flag_;
        } else if (c == '1') {
            flags |= flag_;
        } else {
            flags ^= flag_;
        }
        engine_.SetFlags(flags);

        // Straight to the console, whatever the warning level.
        if (engine_.console) {
            SharedString reply;
            // Tests the updated local copy, so the reply names the new state.
            SharedString::Format(reply, "%s %s", label_, (flags & flag_) ? "enabled" : "disabled");
            engine_.console->View()->Receive(reply);
        }
    }

private:
    uint32_t flag_;
    const char* label_;
};

class SetWarningLevelCommand final : public EngineCommand {
public:
    explicit SetWarningLevelCommand(Engine& engine) : EngineCommand(engine, "SETWARNINGLEVEL") {}
    void Execute(const SharedString& args) override {
        const int32_t i = SkipBlanks(args);
        const char c = i < args.Length() ? args[i] : '\0';
        // One digit is read: "2" gives 2 and "15" gives 1. Everything else, an empty argument
        // included, gives level 3.
        const int level = (c >= '0' && c <= '2') ? c - '0' : 3;
        Debugger::Get().SetWarningLevel(level);
    }
};

class SetTimeScalarCommand final : public EngineCommand {
public:
    explicit SetTimeScalarCommand(Engine& engine) : EngineCommand(engine, "SETTIMESCALAR") {}
    void Execute(const SharedString& args) override {
        // The C parse also takes "NAN", "INF" and values beyond a float; such a scalar would
        // turn every later time step into NaN, so it counts as text that does not parse.
        const double scalar = args.ToFloat(SkipBlanks(args));
        // The range is checked on the double, before the cast, because converting a value outside
        // float's range is undefined. 1e39 is finite as a double but too large for a float, so 0
        // is stored; negative values pass.
        const bool usable = std::isfinite(scalar) && std::fabs(scalar) <= std::numeric_limits<float>::max();
        engine_.timeScalar = usable ? static_cast<float>(scalar) : 0.0f;
    }
};

class GetTimeScalarCommand final : public EngineCommand {
public:
    explicit GetTimeScalarCommand(Engine& engine) : EngineCommand(engine, "GETTIMESCALAR") {}
    void Execute(const SharedString&) override {
        Debugger::Get().Printf("Scalar = %f", static_cast<double>(engine_.timeScalar));
    }
};

class PrintMLPStackCommand final : public EngineCommand {
public:
    explicit PrintMLPStackCommand(Engine& engine) : EngineCommand(engine, "PRINTMLPSTACK") {}
    void Execute(const SharedString&) override {
        Debugger& debugger = Debugger::Get();
        // The current state is held apart from the stack vector, hence the extra entry. With two
        // stacked states the header says 3, the stack prints as 0 and 1, and the current state
        // comes last as 2.
        const int count = static_cast<int>(engine_.stack.size());
        debugger.Printf("MLPStack has %d entries", count + 1);
        for (int i = 0; i < count; ++i) Print(debugger, i, engine_.stack[static_cast<size_t>(i)]);
        Print(debugger, count, engine_.current);
    }

private:
    // A null state still gets its line, so the lines printed match the announced count even when
    // there is no current state.
    static void Print(Debugger& debugger, int index, MLP* state) {
        if (state) {
            debugger.Printf("%d. %s", index, state->name.CStr());
        } else {
            debugger.Printf("%d. null", index);
        }
    }
};

// Accepted and does nothing.
class VSyncCommand final : public EngineCommand {
public:
    explicit VSyncCommand(Engine& engine) : EngineCommand(engine, "VSYNC") {}
    void Execute(const SharedString&) override {}
};

class WireframeCommand final : public EngineCommand {
public:
    explicit WireframeCommand(Engine& engine) : EngineCommand(engine, "WIREFRAME") {}
    void Execute(const SharedString& args) override {
        RenderFacility* facility = engine_.renderFacility.get();
        if (!facility) return;
        // Toggles only on a truly empty argument; blanks are not skipped here as they are for the
        // counters. Otherwise zero turns wireframe off and any other number turns it on.
        if (args.IsEmpty()) {
            facility->wireframe = !facility->wireframe;
        } else {
            facility->wireframe = args.ToInt(0) != 0;
        }
    }
};

class UsedTexCommand final : public EngineCommand {
public:
    explicit UsedTexCommand(Engine& engine) : EngineCommand(engine, "USEDTEX") {}
    void Execute(const SharedString&) override {
        // Prints nothing when there is no texture factory.
        if (TextureFactory* factory = TextureFactory::Instance()) factory->ListLoaded();
    }
};

class UnusedTexCommand final : public EngineCommand {
public:
    explicit UnusedTexCommand(Engine& engine) : EngineCommand(engine, "UNUSEDTEX") {}
    void Execute(const SharedString&) override {
        if (TextureFactory* factory = TextureFactory::Instance()) factory->ListUnused();
    }
};

class VersionCommand final : public EngineCommand {
public:
    explicit VersionCommand(Engine& engine) : EngineCommand(engine, "VER") {}
    // The text is read when the command runs, so the entry may fill it after registration.
    void Execute(const SharedString&) override { Debugger::Get().Deliver(VersionString); }
};

}  // namespace

void RegisterEngineCommands(Engine& engine) {
    // A plain array, because unique_ptr cannot be copied out of a vector's initializer list. The
    // order of the elements is the order of registration.
    std::unique_ptr<ConsoleCommand> made[] = {
        std::make_unique<ExitCommand>(engine),
        std::make_unique<CounterCommand>(engine, "FPS", Engine::FlagShowFps, "FPS Counter"),
        std::make_unique<CounterCommand>(engine, "POLY", Engine::FlagShowPrimitives, "Polycounter"),
        std::make_unique<CounterCommand>(engine, "VERTEX", Engine::FlagShowVertices, "Vertexcounter"),
        std::make_unique<CounterCommand>(engine, "TEXSWITCH", Engine::FlagShowTexSwitches,
                                         "TexSwitchcounter"),
        std::make_unique<CounterCommand>(engine, "VBSWITCH", Engine::FlagShowVBSwitches,
                                         "VBSwitchcounter"),
        std::make_unique<SetWarningLevelCommand>(engine),
        std::make_unique<SetTimeScalarCommand>(engine),
        std::make_unique<GetTimeScalarCommand>(engine),
        std::make_unique<PrintMLPStackCommand>(engine),
        std::make_unique<VSyncCommand>(engine),
        std::make_unique<WireframeCommand>(engine),
        std::make_unique<UsedTexCommand>(engine),
        std::make_unique<UnusedTexCommand>(engine),
        std::make_unique<VersionCommand>(engine),
    };
    for (auto& command : made) {
        // The raw pointer must be taken before the move, which leaves `command` null. Growing the
        // vector later moves only the owning pointers, not the command objects, so the registered
        // addresses hold.
        engine.AddCommand(command.get());
        engine.ownedCommands.push_back(std::move(command));
    }
}

}  // namespace zk
