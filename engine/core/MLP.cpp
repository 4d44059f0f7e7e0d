#include "engine/core/MLP.h"

#include "engine/core/Debugger.h"
#include "engine/core/Thread.h"

#include <chrono>
#include <memory>

namespace zk {

namespace {

// Handed to the initialisation thread, which frees it. The thread handle stays with the starter:
// the thread may finish and free this record before the start call has returned.
struct InitContext {
    MLP* state = nullptr;
};

}  // namespace

MLP::MLP() : name("Unknown MLP") {}

MLP::~MLP() {
    // The initialisation thread reads the state until it clears the flag; let it get there.
    while (IsInitRunning()) Thread::Sleep(0.001f);
    name = "Destroyed MLP";
    name.Release();
    commands.clear();
}

void MLP::PrepareInit() {
    uint32_t previous = flags.fetch_or(InitRunningFlag);
    if (previous & InitRunningFlag) return;

    Debugger::Get().Log(3, "ENGINE: Preparing Init...");
    auto context = std::make_unique<InitContext>();
    context->state = this;
    Thread thread;
    if (!thread.Create(&MLP::InitThread, context.get(), 2)) {
        // No thread will clear the flag; leave the state as if it had never been prepared.
        flags.fetch_and(~InitRunningFlag);
        return;
    }
    (void)context.release();  // the running thread owns and frees it
    thread.Close();            // detached: it ends by returning
}

uint32_t MLP::InitThread(ThreadStartContext* start) {
    std::unique_ptr<InitContext> context(static_cast<InitContext*>(start->argument));
    MLP* state = context->state;
    Debugger& debugger = Debugger::Get();

    const auto begin = std::chrono::steady_clock::now();
    debugger.Log(3, "MLP: Initing %s", state->name.CStr());
    state->Init();
    const float seconds = std::chrono::duration<float>(std::chrono::steady_clock::now() - begin).count();
    debugger.Log(3, "MLP: %s loaded in %.2f seconds.", state->name.CStr(), static_cast<double>(seconds));
    // Copy the name first: once the flag is clear the owner may move on.
    SharedString stateName(state->name.View());
    state->flags.fetch_and(~InitRunningFlag);
    context.reset();
    debugger.Log(3, "MLP: %s inited and ready to GO!", stateName.CStr());
    return 0;
}

void MLP::AddCommand(ConsoleCommand* command) {
    if (!command) return;
    commands.emplace(command->name, command);
}

void MLP::RemoveCommand(ConsoleCommand* command) {
    if (!command) return;
    commands.erase(command->name);
}

bool MLP::ExecuteCommand(const SharedString& commandName, const SharedString& args) {
    auto it = commands.find(commandName);
    if (it == commands.end() || !it->second) return false;
    it->second->Execute(args);
    return true;
}

}  // namespace zk
