// Feeds arbitrary bytes to the language file reader: it must load or reject, never crash,
// allocate without bound or read out of bounds.
#include "engine/core/Debugger.h"
#include "engine/core/LanguageSet.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {
class NullView : public zk::DebugView {
public:
    void Receive(const zk::SharedString&) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/zk_language_fuzz_" + std::to_string(::getpid()) + ".zkl";
    // Rejections are delivered lines: a view that drops them keeps the pending queue empty.
    static NullView view;
    if (zk::Debugger::Get().GetView() != &view) zk::Debugger::Get().SetView(&view);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

    zk::TextTable table;
    table[1] = "kept";
    zk::SharedString name;
    (void)zk::LanguageSet::ReadHeader(path.c_str(), name);
    zk::LanguageSet set = zk::LanguageSet::Load(path.c_str(), &table);
    if (!set.IsLoaded() && (table.size() != 1 || table[1] != "kept")) __builtin_trap();
    (void)set.GetText(12345);
    return 0;
}
