// Fighter messages of any bytes at a client and at the host, acting on four network aircraft in a
// small world: nothing may crash, and the score table changes only for what the rules allow: a
// whole kill report of the sender's own aircraft at the host (shooter -1 or 0..7), or a whole
// score table at a client.
//
// Input: byte 0 chooses the side (bit 0: host) and whether the message is laid over a well-formed
// one (bit 1: the kind from byte 2 is replaced by a known one and the size made exact); byte 1 is
// the sender's player index at the host (as int8); the rest is the message after its type byte.
#include "game/units/fuzz/FighterFuzzScene.h"

#include "engine/core/Debugger.h"
#include "engine/render/fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using zk::units::fuzz::Scores;

// The scores the host must hold after the message; the same scores when it must drop it.
Scores ExpectedAtHost(const Scores& before, int player, const std::vector<uint8_t>& payload)
{
    Scores after = before;
    if (payload.size() != 11 || payload[0] != 0x99)
        return after;
    int32_t shooter = 0, victim = 0;
    std::memcpy(&shooter, &payload[3], 4);
    std::memcpy(&victim, &payload[7], 4);
    if (player < 0 || victim != player || victim > 7 || shooter < -1 || shooter > 7)
        return after;
    if (shooter == -1)
        after[size_t(2 * victim)] -= 1;
    else
        after[size_t(2 * shooter)] += 1;
    after[size_t(2 * victim + 1)] += 1;
    return after;
}

Scores ExpectedAtClient(const Scores& before, const std::vector<uint8_t>& payload)
{
    Scores after = before;
    if (payload.size() == 67 && payload[0] == 0x11)
        std::memcpy(after.data(), &payload[3], 64);
    return after;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 4096)
        return 0;
    static zk::fuzz::DroppingView view;
    zk::Debugger::Get().SetView(&view);
    static zk::units::fuzz::FighterScene scene("zkfightermessagefuzz_");

    const bool atHost = (data[0] & 1) != 0;
    const bool laid = (data[0] & 2) != 0;
    const int player = int(int8_t(data[1]));
    std::vector<uint8_t> payload(data + 2, data + size);
    if (laid && !payload.empty()) {
        static constexpr uint8_t kinds[] = {0x22, 0x66, 0x77, 0x55, 0x88, 0x99, 0x11};
        static constexpr uint32_t sizes[] = {7, 7, 11, 7, 7, 11, 67};
        const size_t k = payload[0] % sizeof kinds;
        payload[0] = kinds[k];
        payload.resize(sizes[k], 0);
    }

    // A fresh, known table each time: the changes are easy to tell.
    Scores before{};
    for (size_t i = 0; i < before.size(); ++i)
        before[i] = int32_t(i) * 10;
    scene.app.scores = before;
    zk::units::Fighter& local = *scene.aircraft[0];
    if (atHost) {
        local.ServerHandler().HandleMessage(player, payload.data(), uint32_t(payload.size()));
        if (scene.app.scores != ExpectedAtHost(before, player, payload))
            __builtin_trap();
    } else {
        local.ClientHandler().HandleMessage(payload.data(), uint32_t(payload.size()));
        if (scene.app.scores != ExpectedAtClient(before, payload))
            __builtin_trap();
    }
    return 0;
}
