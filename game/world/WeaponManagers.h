#pragma once

namespace zk {

class Camera;

// The weapon managers the World makes once and updates and draws every frame.

class TracerManager {
public:
    virtual ~TracerManager() = default;
    virtual void Update(Camera* camera, float frameTime) = 0;
    virtual void Render() = 0;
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
