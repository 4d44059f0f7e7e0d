#pragma once

#include "engine/core/Rect.h"
#include "engine/render/ImageRecord.h"
#include "port/gfx/Device.h"
#include "port/gfx/StateBlock.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zk {

class D3D8RenderFacility;
class TextureHandle;

// Engine texture modes: the numbers of image records, the supported-mode list and the log lines.
// They follow the device's storage formats one to one; 11 means no usable format.
constexpr int32_t TextureModeNone = 11;
constexpr int32_t TextureModeCount = 11;

// One device texture and the sampler settings it is bound with. Filter and address values are
// the device layer's (port::gfx::TextureFilter, port::gfx::TextureAddress).
struct DeviceTexture {
    int32_t width = 0;  // of the image's first level, also when the device holds it smaller
    int32_t height = 0;
    uint32_t mipFilter = static_cast<uint32_t>(port::gfx::TextureFilter::Linear);
    float lodBias = -1.5f;
    uint32_t minFilter = static_cast<uint32_t>(port::gfx::TextureFilter::Linear);
    uint32_t magFilter = static_cast<uint32_t>(port::gfx::TextureFilter::Linear);
    uint32_t addressU = static_cast<uint32_t>(port::gfx::TextureAddress::Wrap);
    uint32_t addressV = static_cast<uint32_t>(port::gfx::TextureAddress::Wrap);
    // The box of the first level's texels whose alpha is not zero (right and bottom past its
    // end; empty when every texel is clear), when inkKnown: outside it a draw that blends by the
    // texture's alpha leaves the picture as it was. Known only for textures loaded from an image
    // the device stores as it is, with alpha and uncompressed.
    bool inkKnown = false;
    Rect ink{};
    // The texture to bind; null when none could be made. Plain textures are owned here, an
    // environment map's cube by its map.
    const port::gfx::BaseTexture* texture = nullptr;
    std::unique_ptr<port::gfx::Texture> owned;
};

class D3D8TextureManager;

// A cube map that can be rendered into and is bound like any texture through its handle. It
// lives in memory a device reset gives up, so the manager releases it before a reset and makes
// it again afterwards; each time it is made its faces are cleared to black, so sampling it
// never shows what the memory held before.
class EnvironmentMap {
public:
    EnvironmentMap(D3D8TextureManager* manager, int32_t size);
    virtual ~EnvironmentMap();
    EnvironmentMap(const EnvironmentMap&) = delete;
    EnvironmentMap& operator=(const EnvironmentMap&) = delete;

    // The caller renders each face between Face calls and ends with End. The facility's
    // render-target size stays at the map's size until the next BeginScene.
    virtual void BeginCube();
    virtual void Face(int face);  // a port::gfx::CubeFace value
    virtual void End();

    int32_t size = 0;
    std::unique_ptr<TextureHandle> handle;
    DeviceTexture* record = nullptr;
    std::unique_ptr<port::gfx::CubeTexture> cube;

private:
    friend class D3D8TextureManager;
    D3D8TextureManager* manager_;
};

// Turns decoded images into device textures, keeps a record per texture, binds records to
// stages, and makes the environment maps. Made by the facility's Init; main thread only.
class D3D8TextureManager {
public:
    explicit D3D8TextureManager(D3D8RenderFacility* facility);
    virtual ~D3D8TextureManager();
    D3D8TextureManager(const D3D8TextureManager&) = delete;
    D3D8TextureManager& operator=(const D3D8TextureManager&) = delete;

    // Null when a device object cannot be made; the map stays listed and a later reset retries.
    virtual EnvironmentMap* CreateEnvironmentMap(int size);
    // Always returns the record; its texture is null when no device texture could be made.
    virtual DeviceTexture* CreateTexture(ImageRecord& image);
    // Drops r from the list and releases its device texture; the record stays allocated (held
    // Textures may still point at it) until the manager goes.
    virtual void ReleaseTexture(DeviceTexture* r);

    bool IsModeSupported(int mode) const;
    int ChooseMode(int sourceMode, bool allowCompression, bool fullAlpha) const;

    // The facility's SetTexture: binds the handle's record to the stage, or unbinds the stage
    // for a null or empty handle.
    void SetTexture(int stage, TextureHandle* handle);
    void ApplyTextureRecord(int stage, const DeviceTexture* record);
    // The mip filter the record is bound with on the stage: none where the facility's texel
    // bound for the stage keeps every pixel on the first level (then both filters read it alike).
    uint32_t MipFilterFor(int stage, const DeviceTexture& record) const;
    // Sends the mip filter of the texture bound to the stage again, after its bound changed.
    void RefreshMipFilter(int stage);

    // Around a device reset: the cube maps live in memory the reset gives up.
    void ReleaseEnvironmentMaps();
    void RestoreEnvironmentMaps();

    D3D8RenderFacility* Facility() const { return facility; }
    // Flushes the facility's sprite renderer, if it has one of ours.
    void FlushSprites();

    std::vector<int32_t> supportedModes;
    int32_t maxWidth = 2048;
    int32_t maxHeight = 2048;
    float lodBiasOffset = 0.0f;
    int32_t maxMipLevel = 0;
    bool squareOnly = false;
    bool conditionalNonPow2 = false;
    bool fullMipChain = false;
    bool compression = true;
    D3D8RenderFacility* facility = nullptr;
    // The record bound to each stage by ApplyTextureRecord (compared with the facility's bound
    // texture before use: the facility may have unbound it since).
    const DeviceTexture* boundRecords[port::gfx::kStageCount] = {};
    std::vector<DeviceTexture*> textures;
    std::vector<EnvironmentMap*> environmentMaps;
    bool alternateCompression = false;

private:
    bool MakeCube(EnvironmentMap& map);
    void Unbind(const port::gfx::BaseTexture* texture);
    port::gfx::Device* Device() const;

    std::vector<std::unique_ptr<DeviceTexture>> records_;
    std::vector<std::unique_ptr<EnvironmentMap>> maps_;
};

}  // namespace zk
