// Feeds arbitrary bytes to every parser of received network data.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/core/Debugger.h"
#include "engine/net/ChatClient.h"
#include "engine/net/NetClient.h"
#include "engine/net/ReplicationManager.h"
#include "engine/net/ServerInfoRecord.h"
#include "port/net/Wire.h"

namespace {

// Reads every byte it is given, so a sanitizer notices a size that runs past the input; volatile
// keeps the loop from being optimized away.
struct Sink : zk::ReplicatedObject {
    uint32_t Serialize(uint8_t*, uint32_t) override { return 0; }
    void Deserialize(const uint8_t* data, uint32_t size) override {
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < size; ++i) sum = static_cast<uint8_t>(sum + data[i]);
    }
};

struct Listener : zk::ChatListener {
    void OnChatLine(const zk::SharedString& line) override { volatile int32_t n = line.Length(); (void)n; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace wire = port::net::wire;
    const std::span<const uint8_t> bytes(data, size);
    // The drop lines would pile up in the log's queue (there is no view here).
    static bool quiet = (zk::Debugger::Get().SetWarningLevel(0), true);
    (void)quiet;

    (void)wire::DecodeQuery(bytes);
    (void)wire::DecodeReply(bytes);
    (void)wire::DecodeWelcome(bytes);
    (void)wire::DecodeInfo(wire::kClientInfo, bytes);
    (void)wire::DecodeInfo(wire::kServerInfo, bytes);
    (void)wire::LooksLikeEnet(bytes, 64);

    // Fresh for each input, unlike the static objects below, whose state carries over from one
    // input to the next.
    std::vector<uint8_t> serverData;
    std::vector<zk::NetPlayerRecord> players;
    zk::ServerInfoRecord::Parse(bytes, serverData, players);

    (void)zk::HostNameFromAddressText(zk::SharedString(reinterpret_cast<const char*>(data), static_cast<int32_t>(size)));

    // The comma expression initializes a static, so AddListener runs on the first input only and
    // the listener is not added again with each later one.
    static Listener listener;
    static zk::ChatClient chat;
    static bool once = (chat.AddListener(&listener), true);
    (void)once;
    chat.HandleMessage(data, static_cast<uint32_t>(size));

    // The sinks get ids 0 and 1, so an input reaches Deserialize only if its first four bytes are
    // one of these in little-endian order, such as 01 00 00 00.
    static zk::ReplicationManager replication;
    static Sink a, b;
    static bool added = (replication.Add(&a), replication.Add(&b), true);
    (void)added;
    replication.clientHandler.HandleMessage(data, static_cast<uint32_t>(size));
    return 0;
}
