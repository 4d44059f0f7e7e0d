/*
 * Records listener changes in the core's pendingListener and either leaves them for CommitDeferred
 * or applies them at once, holding the lock across both steps so that no other thread's change
 * comes between.
 */
#include "port/sound/Listener.h"
#include "port/sound/DeviceCore.h"

namespace port::sound {

namespace {

// Called with the lock held; ApplyListenerNow takes it again.
void Finish(DeviceCore& core, bool deferred) {
    if (!deferred) {
        core.ApplyListenerNow();
    }
}

} // namespace

void Listener::SetPosition(const Vec3& position, bool deferred) {
    AlScope scope(core_);
    core_.pendingListener.position = position;
    Finish(core_, deferred);
}

void Listener::SetVelocity(const Vec3& velocity, bool deferred) {
    AlScope scope(core_);
    core_.pendingListener.velocity = velocity;
    Finish(core_, deferred);
}

void Listener::SetOrientation(const Vec3& front, const Vec3& top, bool deferred) {
    AlScope scope(core_);
    core_.pendingListener.front = front;
    core_.pendingListener.top = top;
    Finish(core_, deferred);
}

void Listener::SetDistanceFactor(float metresPerUnit, bool deferred) {
    AlScope scope(core_);
    core_.pendingListener.distanceFactor = metresPerUnit;
    Finish(core_, deferred);
}

void Listener::SetDopplerFactor(float factor, bool deferred) {
    AlScope scope(core_);
    core_.pendingListener.dopplerFactor = factor;
    Finish(core_, deferred);
}

// Returns the applied position, so a deferred SetPosition shows here only after a commit or an
// immediate listener change.
Vec3 Listener::GetPosition() const {
    AlScope scope(core_);
    return core_.appliedListener.position;
}

} // namespace port::sound
