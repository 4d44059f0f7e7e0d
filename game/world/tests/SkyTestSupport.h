#pragma once
// Stand-ins for the sky, ocean and reflection tests: meshes that record where they were drawn, a
// mesh factory that hands them out by name, and a running mission of a chosen map kind.

#include "game/world/interfaces/MissionInterface.h"

#include "engine/base/Engine.h"
#include "engine/base/MeshFactory.h"
#include "engine/base/RenderFacility.h"
#include "engine/core/Matrix.h"
#include "engine/render/Mesh.h"
#include "engine/render/TransformStack.h"

#include <memory>
#include <string>
#include <vector>

namespace zk::skytest {

struct Draw {
    std::string mesh;
    Vector3 at;  // the translation of the world matrix at the draw
};

// Draws nothing; appends its name and the transform stack's translation to the shared list.
class RecordingMesh final : public Mesh {
public:
    RecordingMesh(std::string meshName, std::vector<Draw>* draws) : name_(std::move(meshName)), draws_(draws)
    {
        frames.resize(1);
    }
    void Update(float) override {}
    void Render() override
    {
        Engine* engine = Engine::Instance();
        const TransformStack* stack = engine && engine->renderFacility ? engine->renderFacility->transformStack : nullptr;
        const Matrix m = stack ? stack->current : Matrix();
        draws_->push_back(Draw{name_, Vector3(m.m[3][0], m.m[3][1], m.m[3][2])});
    }
    Mesh* Clone() override { return new RecordingMesh(name_, draws_); }

private:
    std::string name_;
    std::vector<Draw>* draws_;
};

struct MeshRequest {
    std::string name;
    bool useCache = false;
};

// Hands out a recording mesh for every request and keeps them; `points` become frame 0's points
// of the mesh made for that name.
class RecordingMeshFactory final : public MeshFactory {
public:
    Mesh* Load(const SharedString& name, const int32_t*, bool useCache) override { return Get(name, useCache); }
    Mesh* Get(const SharedString& name, bool useCache) override
    {
        requests.push_back(MeshRequest{std::string(name.View()), useCache});
        auto mesh = std::make_unique<RecordingMesh>(std::string(name.View()), &draws);
        if (std::string(name.View()) == pointsFor)
            mesh->frames[0].points = points;
        meshes.push_back(std::move(mesh));
        return meshes.back().get();
    }
    Mesh* CreateDefault(const void*) override { return CreateDefault(); }
    Mesh* CreateDefault() override { return Get("Invalid mesh", false); }
    void Release(const SharedString&) override {}
    void ReleaseResource(Mesh*) override {}

    std::vector<MeshRequest> requests;
    std::vector<Draw> draws;
    std::string pointsFor;
    std::vector<Vector3> points;
    std::vector<std::unique_ptr<Mesh>> meshes;
};

// Installs itself as the mesh factory while it lives.
class ScopedMeshFactory {
public:
    ScopedMeshFactory() : previous_(MeshFactory::instance) { MeshFactory::instance = &factory; }
    ~ScopedMeshFactory() { MeshFactory::instance = previous_; }
    ScopedMeshFactory(const ScopedMeshFactory&) = delete;
    ScopedMeshFactory& operator=(const ScopedMeshFactory&) = delete;

    RecordingMeshFactory factory;

private:
    MeshFactory* previous_;
};

// The running mission, of the given map kind, while it lives.
class RunningMission final : public Mission {
public:
    explicit RunningMission(int32_t kind) : kind_(kind), previous_(Mission::running) { Mission::running = this; }
    ~RunningMission() override { Mission::running = previous_; }
    RunningMission(const RunningMission&) = delete;
    RunningMission& operator=(const RunningMission&) = delete;
    int32_t GetMapKind() const override { return kind_; }

private:
    int32_t kind_;
    Mission* previous_;
};

}  // namespace zk::skytest
