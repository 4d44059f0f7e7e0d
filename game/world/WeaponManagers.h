#pragma once

namespace zk {

class Camera;
struct Quaternion;
struct Vector3;

// The weapon managers the World makes once and updates and draws every frame.

class TracerManager {
public:
    virtual ~TracerManager() = default;
    virtual void Update(Camera* camera, float frameTime) = 0;
    virtual void Render() = 0;
    // A tracer from position + orientation applied to mount, flying along the orientation's -z.
    virtual void Add(const Vector3& /*position*/, const Vector3& /*mount*/, const Quaternion& /*orientation*/) {}
    // A tracer from position + offset, flying along the unit direction.
    virtual void AddAlong(const Vector3& /*position*/, const Vector3& /*direction*/, const Vector3& /*offset*/) {}
};

class RocketManager {
public:
    virtual ~RocketManager() = default;
    virtual void Update(Camera* camera, float frameTime) = 0;
    virtual void Render() = 0;
    // Every active rocket out of the world (bodies off, out of the physics world and the targets).
    virtual void ClearAll() = 0;
};

class BombManager {
public:
    virtual ~BombManager() = default;
    virtual void Update(Camera* camera, float frameTime) = 0;
    virtual void Render() = 0;
    virtual void ClearAll() = 0;
};

class SamRocketManager {
public:
    virtual ~SamRocketManager() = default;
    virtual void Update(Camera* camera, float frameTime) = 0;
    virtual void Render() = 0;
    virtual void ClearAll() = 0;
};

} // namespace zk
