/*
 * Texture, sprite and mesh factories for tests, in which each load, lookup and default resource is
 * null. A test assigns one to the static instance pointer of its base class, so that Instance()
 * returns it without calling the creator, and must set the pointer back to null before the object
 * goes out of scope.
 */
#pragma once

#include "engine/base/MeshFactory.h"
#include "engine/base/SpriteFactory.h"
#include "engine/base/TextureFactory.h"

#include <vector>

namespace zk::testing {

// Factories that load nothing; they keep their directory lists, count the listings and keep
// the handles given back to the texture factory.
class RecordingTextureFactory final : public TextureFactory {
public:
    TextureHandle* Load(const SharedString&, const uint32_t*, bool) override { return nullptr; }
    TextureHandle* Get(const SharedString&, bool) override { return nullptr; }
    void Release(const SharedString&) override {}
    void ReleaseResource(TextureHandle* handle) override { releasedResources.push_back(handle); }
    void ListLoaded() override { ++listLoadedCalls; }
    void ListUnused() override { ++listUnusedCalls; }

    int listLoadedCalls = 0;
    int listUnusedCalls = 0;
    // The pointers are only stored, neither followed nor freed; a handle given back twice is
    // listed twice.
    std::vector<TextureHandle*> releasedResources;
};

// Release and ReleaseResource keep the base class's empty bodies.
class RecordingSpriteFactory final : public SpriteFactory {
public:
    Sprite* Load(const SharedString&, const uint32_t*, bool) override { return nullptr; }
    Sprite* Get(const SharedString&, bool) override { return nullptr; }
};

class RecordingMeshFactory final : public MeshFactory {
public:
    Mesh* Load(const SharedString&, const int32_t*, bool) override { return nullptr; }
    Mesh* Get(const SharedString&, bool) override { return nullptr; }
    Mesh* CreateDefault(const void*) override { return nullptr; }
    Mesh* CreateDefault() override { return nullptr; }
    void Release(const SharedString&) override {}
    void ReleaseResource(Mesh*) override {}
};

}  // namespace zk::testing
