// State records of any bytes: through the replication's client part into the aircraft they name
// (and straight into Deserialize), and through the host's state relay. Every aircraft's body must
// stay finite with a unit orientation, and a record is applied only when all its floats are
// finite and its orientation is not zero.
//
// Input: byte 0 chooses the path (0 the replication client part, 1 Deserialize on aircraft 1,
// 2 the relay with byte 1 as the sender's index); the rest is the message after its type byte
// (for Deserialize: the record). Bit 7 of byte 0 lays the input over a whole message: the size is
// made exactly id + 60, the id taken modulo the aircraft count, and the relay's sender is that id.
#include "game/units/fuzz/FighterFuzzScene.h"

#include "engine/core/Debugger.h"
#include "engine/render/fuzz/FuzzSupport.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using zk::units::Fighter;

bool Finite(const zk::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void CheckBody(Fighter& f)
{
    zk::RigidBody& body = f.target->body;
    zk::Vector3 p;
    body.GetPosition(p);
    zk::Quaternion q;
    body.GetOrientation(q);
    if (!Finite(p) || !Finite(body.GetLinearVelocity()) || !Finite(body.GetAngularVelocity()))
        __builtin_trap();
    const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (!std::isfinite(n) || std::fabs(n - 1.0f) > 1e-3f || !std::isfinite(f.throttle) ||
        !std::isfinite(f.target->health))
        __builtin_trap();
}

// Whether a record may be applied: 60 bytes or more, every float finite, the orientation not zero.
bool Applicable(const uint8_t* record, size_t size)
{
    if (size < zk::units::FighterStateSize)
        return false;
    bool turned = false;
    for (size_t i = 0; i < 15; ++i) {
        float f = 0.0f;
        std::memcpy(&f, record + 4 * i, 4);
        if (!std::isfinite(f))
            return false;
        if (i >= 3 && i < 7 && f != 0.0f)
            turned = true;
    }
    return turned;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 4096)
        return 0;
    static zk::fuzz::DroppingView view;
    zk::Debugger::Get().SetView(&view);
    static zk::units::fuzz::FighterScene scene("zkfighterstatefuzz_");
    static zk::units::StateRelay relay(scene.replication);

    const int path = (data[0] & 0x7F) % 3;
    const bool laid = (data[0] & 0x80) != 0;
    std::vector<uint8_t> payload(data + 1, data + size);
    if (laid) {
        payload.resize(4 + zk::units::FighterStateSize, 0);
        payload[0] = uint8_t(payload[0] % zk::units::fuzz::FighterScene::Aircraft);
        payload[1] = payload[2] = payload[3] = 0;
    }

    // Health 1234 marks an aircraft whose record was not taken.
    for (Fighter* f : scene.aircraft)
        f->target->health = 1234.0f;
    int32_t named = -1;
    bool applicable = false;
    if (path == 0) {
        scene.replication.clientHandler.HandleMessage(payload.data(), uint32_t(payload.size()));
        if (payload.size() >= 4) {
            uint32_t id = 0;
            std::memcpy(&id, payload.data(), 4);
            if (id < uint32_t(scene.aircraft.size()))
                named = int32_t(id);
            applicable = Applicable(payload.data() + 4, payload.size() - 4);
        }
    } else if (path == 1) {
        scene.aircraft[1]->Deserialize(payload.data(), uint32_t(payload.size()));
        named = 1;
        applicable = Applicable(payload.data(), payload.size());
    } else {
        // No server: a state that passes the checks goes nowhere.
        const int sender = laid ? int(payload[0]) : int(int8_t(data[1]));
        relay.HandleMessage(sender, payload.data(), uint32_t(payload.size()));
        if (scene.replication.serverHandler.server != nullptr)
            __builtin_trap();
    }
    for (size_t i = 0; i < scene.aircraft.size(); ++i) {
        Fighter& f = *scene.aircraft[i];
        CheckBody(f);
        const bool taken = int32_t(i) == named && applicable;
        // A taken record may carry 1234 itself; any other aircraft must be untouched.
        if (!taken && f.target->health != 1234.0f)
            __builtin_trap();
    }
    return 0;
}
