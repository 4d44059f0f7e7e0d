/*
 * Turns loaded images into device textures, binds them to texture stages and keeps the
 * render-target cubes of environment maps. CreateTexture picks a storage mode from those the
 * constructor found supported, fills the mip levels and hands out a DeviceTexture record. Binding
 * goes through ApplyTextureRecord, which compares against the facility's table of bound textures
 * and flushes queued sprites before it changes a stage. Textures are unbound before they are
 * destroyed, so no stage keeps a stale address. Around a device reset, ReleaseEnvironmentMaps must
 * run before it and RestoreEnvironmentMaps after it; the records and handles live on while their
 * cubes are replaced.
 */
#include "engine/render/D3D8TextureManager.h"

#include "engine/core/Debugger.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/D3D8SpriteRenderer.h"
#include "engine/render/Texture.h"

#include <algorithm>
#include <cmath>

namespace zk {

namespace gfx = port::gfx;

namespace {

// Bits per pixel of source data in each mode; used only for the row pitch.
constexpr int32_t ModeBits[TextureModeCount + 1] = {32, 16, 8, 16, 24, 16, 8, 16, 16, 16, 24, 0};

// The cast holds only while the two enumerations keep the same numbering; a mode inserted in one
// must be inserted in the other, and in ModeBits.
gfx::TextureFormat ModeFormat(int mode)
{
    // The device's storage formats are numbered as the engine's modes.
    return static_cast<gfx::TextureFormat>(mode);
}

// The box of a 32-bit level's texels with alpha (the fourth byte of each) not zero.
Rect InkBox(const TextureLevel& level)
{
    // The box starts inside out, so the first inked texel sets all four sides. Right and bottom
    // are exclusive: a single inked texel at x 3, y 5 gives left 3, top 5, right 4, bottom 6.
    Rect box{level.width, level.height, 0, 0};
    for (int32_t y = 0; y < level.height; ++y) {
        const uint8_t* row = level.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(level.width) * 4u;
        for (int32_t x = 0; x < level.width; ++x) {
            if (row[static_cast<size_t>(x) * 4u + 3u] == 0) continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x + 1);
            box.top = std::min(box.top, y);
            // Rows are visited in ascending order, so the latest inked row is the lowest one and
            // needs no max.
            box.bottom = y + 1;
        }
    }
    // Still inside out means that no texel had alpha, and the default rectangle is returned in
    // place of the inverted one.
    if (box.right <= box.left) return Rect{};
    return box;
}

// Rounds down: 256 gives 8 and 5 gives 2. Values of 1 or less give 0, so a caller needs no check
// of its own for empty sizes.
int FloorLog2(int v)
{
    int n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

// The back buffer is 32 bits deep in every mode (a 16-bit mode renders on a 32-bit surface), so
// cube maps rendered like it use that format.
constexpr gfx::TextureFormat EnvironmentFormat = gfx::TextureFormat::X8R8G8B8;
constexpr uint32_t EnvironmentClearColour = 0xFF000000u;

}  // namespace

// ---------------------------------------------------------------- environment maps

EnvironmentMap::EnvironmentMap(D3D8TextureManager* manager, int32_t mapSize) : size(mapSize), manager_(manager) {}

EnvironmentMap::~EnvironmentMap() = default;

// Only records the face size as the facility's render-target size. The device's target changes in
// Face, once for each side of the cube.
void EnvironmentMap::BeginCube()
{
    D3D8RenderFacility* facility = manager_->Facility();
    facility->renderTargetWidth = size;
    facility->renderTargetHeight = size;
}

// The flush comes first because queued quads belong to the target that was current when they were
// added; after the switch they would be drawn into the new face. It happens even when the face
// number is out of range or the cube is missing, in which case the target stays as it is.
void EnvironmentMap::Face(int face)
{
    manager_->FlushSprites();
    gfx::Device* dev = manager_->Facility()->UsableDevice();
    if (dev != nullptr && cube && face >= 0 && face < 6)
        dev->SetRenderTarget(cube.get(), static_cast<gfx::CubeFace>(face));
}

// Flushes for the same reason as Face, so the last face gets its remaining quads before the back
// buffer (the null target) returns.
void EnvironmentMap::End()
{
    manager_->FlushSprites();
    if (gfx::Device* dev = manager_->Facility()->UsableDevice())
        dev->SetRenderTarget(nullptr, gfx::CubeFace::PositiveX);
}

// ---------------------------------------------------------------- manager

D3D8TextureManager::D3D8TextureManager(D3D8RenderFacility* owner) : facility(owner)
{
    Debugger::Get().Log(3, "D3D8TEXTUREMANAGER: Querying device for texture caps");
    const int bits = facility->currentMode.bitsPerPixel;
    // Support is asked for the current display depth on the selected adapter, once, here.
    // ChooseMode later picks from this list alone, and without a driver the list stays empty, so
    // it then finds no mode.
    for (int mode = 0; mode < TextureModeCount; ++mode) {
        if (facility->driver && facility->driver->CheckTextureFormat(facility->selectedAdapter, bits, ModeFormat(mode))) {
            Debugger::Get().Log(3, "D3D8TEXTUREMANAGER: Supported mode %d detected", mode);
            supportedModes.push_back(mode);
        }
    }
    Debugger::Get().Log(3, "D3D8RENDERFACILITY: Device released");

    lodBiasOffset = 0.0f;
    maxMipLevel = 0;
    fullMipChain = false;
    compression = true;
    maxWidth = facility->caps.maxTextureWidth;
    maxHeight = facility->caps.maxTextureHeight;
    squareOnly = facility->caps.squareTexturesOnly;
    conditionalNonPow2 = facility->caps.nonPow2Conditional;

    // A negative adapter number becomes a huge size_t here, so the one comparison below rejects it
    // along with numbers past the end.
    const auto adapter = static_cast<size_t>(facility->selectedAdapter);
    if (adapter < facility->adapters.size() && facility->adapters[adapter].vendorId == 0x10DE) {
        alternateCompression = true;
        Debugger::Get().Log(3, "D3D8RENDERFACILITY: Using alternate texturecompression.");
    } else {
        alternateCompression = false;
    }
}

// Each texture is unbound while it still exists, because unbinding may flush quads that sample it.
// The facility must therefore still be alive when the manager is destroyed.
D3D8TextureManager::~D3D8TextureManager()
{
    for (DeviceTexture* r : textures) {
        Unbind(r->texture);
        r->owned.reset();
        r->texture = nullptr;
    }
    for (EnvironmentMap* map : environmentMaps) {
        if (map->cube) Unbind(map->cube.get());
        map->cube.reset();
        if (map->record) map->record->texture = nullptr;
    }
    textures.clear();
    environmentMaps.clear();
}

gfx::Device* D3D8TextureManager::Device() const
{
    return facility->UsableDevice();
}

// Must run before a change of texture, stage state or render target, since queued quads are drawn
// with whatever is set at the flush. With no sprite renderer, or one of another class, the cast
// gives null and nothing happens.
void D3D8TextureManager::FlushSprites()
{
    if (auto* sprites = dynamic_cast<D3D8SpriteRenderer*>(facility->spriteRenderer)) sprites->Flush();
}

bool D3D8TextureManager::IsModeSupported(int mode) const
{
    return std::find(supportedModes.begin(), supportedModes.end(), mode) != supportedModes.end();
}

// Builds a list in order of preference for the source mode and returns the first entry the device
// supports. For source 0 with full alpha the order is 9 then 8 compressed, or 0 then 1
// uncompressed; without full alpha each pair is reversed. Both the image and the manager must
// allow compression. An unlisted source, or no supported candidate, gives TextureModeNone, which
// CreateTexture treats as a failed load.
int D3D8TextureManager::ChooseMode(int source, bool allowCompression, bool fullAlpha) const
{
    const bool compress = allowCompression && compression;
    // With alternate compression the entry becomes -1, which the mode >= 0 test below skips, so
    // mode 8 is tried first.
    const int noDxt1 = alternateCompression ? -1 : 7;
    std::vector<int> candidates;
    switch (source) {
    case 0:
        if (compress)
            candidates = fullAlpha ? std::vector<int>{9, 8} : std::vector<int>{8, 9};
        else
            candidates = fullAlpha ? std::vector<int>{0, 1} : std::vector<int>{1, 0};
        break;
    case 1:
    case 2:
        candidates = compress ? std::vector<int>{8, 9} : std::vector<int>{1, 0};
        break;
    case 4:
        if (compress)
            candidates = {noDxt1, 8, 9};
        else
            candidates = fullAlpha ? std::vector<int>{4, 10, 5} : std::vector<int>{5, 4, 10};
        break;
    case 5:
    case 6:
        candidates = compress ? std::vector<int>{noDxt1, 8, 9} : std::vector<int>{5, 4, 10};
        break;
    default:
        break;
    }
    for (int mode : candidates)
        if (mode >= 0 && IsModeSupported(mode)) return mode;
    return TextureModeNone;
}

// Returns a record even when loading fails; its texture is then null and binding it empties the
// stage. The record belongs to records_, while textures lists it for ReleaseTexture and the
// destructor. The image is not left untouched: a small one has its allowCompression cleared.
DeviceTexture* D3D8TextureManager::CreateTexture(ImageRecord& image)
{
    auto owned = std::make_unique<DeviceTexture>();
    DeviceTexture* record = owned.get();
    records_.push_back(std::move(owned));
    record->addressU = static_cast<uint32_t>(image.wrapU ? gfx::TextureAddress::Wrap : gfx::TextureAddress::Clamp);
    record->addressV = static_cast<uint32_t>(image.wrapV ? gfx::TextureAddress::Wrap : gfx::TextureAddress::Clamp);
    textures.push_back(record);

    // Only 32- and 24-bit sources can be read.
    const bool readable = image.sourceFormat == TextureModeArgb32 || image.sourceFormat == TextureModeRgb24;
    if (!readable || image.levels.empty()) {
        Debugger::Get().Printf("Failed loading texture %s", image.name.CStr());
        Debugger::Get().Log(1, "D3D8TEXTUREMANAGER: %s has no readable level (source format %d, %d levels)",
                            image.name.CStr(), image.sourceFormat, static_cast<int>(image.levels.size()));
        return record;
    }
    const int64_t bytesPerPixel = ModeBits[image.sourceFormat] / 8;

    const TextureLevel& first = image.levels[0];
    // A larger image is not rejected: the texture is made at the limit and the device scales each
    // level to fit when it is loaded.
    int32_t w = std::min(first.width, maxWidth);
    int32_t h = std::min(first.height, maxHeight);
    // Block-compressed formats need 4x4 blocks.
    if (w < 4 || h < 4) image.allowCompression = 0;
    const int dest = ChooseMode(image.sourceFormat, image.allowCompression != 0, image.fullAlpha != 0);
    // The shorter side grows to match the longer, so 256 x 64 is stored as 256 x 256. The mip
    // count below is taken from these stored sizes.
    if (squareOnly) w = h = std::max(w, h);

    // The level count comes from the file: the chain ends at 1x1 whatever the file claims.
    const int levelCount = static_cast<int>(image.levels.size());
    int mipCount = fullMipChain ? FloorLog2(std::max(w, h)) : levelCount;
    // For 256 x 64 the limit is 8 + 1 = 9 levels, so a file with 12 has its last three ignored.
    // The lower bound matters for a 1 x 1 texture with fullMipChain, where the logarithm is 0.
    mipCount = std::clamp(mipCount, 1, FloorLog2(std::max(w, h)) + 1);

    // Every level the device will read must hold the bytes its size needs in the source mode.
    // Halving a chain that is not square brings the short side to 0 before the long one ends
    // (256 x 64 ends at 2 x 0). Such a level holds no pixels; the device makes the side 1 and the
    // level is filled from the one above it.
    for (int i = 0; i < std::min(mipCount, levelCount); ++i) {
        const TextureLevel& level = image.levels[static_cast<size_t>(i)];
        const bool emptySide = level.width == 0 || level.height == 0;
        // Only later levels may have an empty side, as they have a level above to be filled from.
        // An empty first level falls through to the failure below.
        if (i > 0 && emptySide && level.width >= 0 && level.height >= 0) continue;
        // The product is taken in 64 bits because the sides come from the file and could overflow
        // 32. A 256 x 256 level of 24-bit source needs 196608 bytes.
        const int64_t need = int64_t{level.width} * level.height * bytesPerPixel;
        if (level.width < 1 || level.height < 1 || static_cast<int64_t>(level.pixels.size()) < need) {
            Debugger::Get().Printf("Failed loading texture %s", image.name.CStr());
            Debugger::Get().Log(1, "D3D8TEXTUREMANAGER: Level %d of %s is %dx%d in %d bytes, %lld needed", i,
                                image.name.CStr(), level.width, level.height, static_cast<int>(level.pixels.size()),
                                static_cast<long long>(need));
            record->width = first.width;
            record->height = first.height;
            return record;
        }
    }

    gfx::Device* dev = Device();
    std::unique_ptr<gfx::Texture> texture;
    if (dev != nullptr && w > 0 && h > 0 && dest != TextureModeNone)
        texture = dev->CreateTexture(w, h, mipCount, ModeFormat(dest));
    // The record keeps the image's own size, not the clamped or squared one, so callers can go on
    // working in the image's pixels.
    record->width = first.width;
    record->height = first.height;
    if (!texture) {
        Debugger::Get().Printf("Failed loading texture %s", image.name.CStr());
        Debugger::Get().Log(3, "D3D8TEXTUREMANAGER: Width = %d", w);
        Debugger::Get().Log(3, "D3D8TEXTUREMANAGER: Height = %d", h);
        Debugger::Get().Log(3, "D3D8TEXTUREMANAGER: SrcFormat = %d", image.sourceFormat);
        Debugger::Get().Log(3, "D3D8TEXTUREMANAGER: DestFormat = %d", dest);
        Debugger::Get().Log(3, "D3D8TEXTUREMANAGER: MipCount = %d", levelCount);
        return record;
    }
    Debugger::Get().Log(3, "D3D8TEXTUREMANAGER: %s allocated", image.name.CStr());

    const gfx::SourceFormat sourceFormat =
        image.sourceFormat == TextureModeArgb32 ? gfx::SourceFormat::A8R8G8B8 : gfx::SourceFormat::R8G8B8;
    const TextureLevel* above = &first;
    for (int i = 0; i < mipCount; ++i) {
        Debugger::Get().Log(3, "D3D8TEXTUREMANAGER: Loading mipmap %d", i);
        const TextureLevel* own = i < levelCount ? &image.levels[static_cast<size_t>(i)] : nullptr;
        // Remembers the last level with pixels. In a 256 x 64 chain level 6 is 4 x 1 and level 7
        // is 2 x 0, so level 7 is filled from level 6.
        if (own != nullptr && own->width > 0 && own->height > 0) above = own;
        // Levels the image lacks come from its first level, a level with a side of 0 from the
        // level above it; the device scales the source to the level's size.
        const TextureLevel& level = own == nullptr ? first : *above;
        gfx::SourceImage source;
        source.pixels = level.pixels.data();
        source.width = level.width;
        source.height = level.height;
        // Rows are packed without padding: a 24-bit level 10 texels wide has a pitch of 30 bytes,
        // matching the size check above.
        source.pitch = level.width * static_cast<int>(bytesPerPixel);
        source.format = sourceFormat;
        dev->LoadTextureLevel(*texture, i, source);
    }
    // The plain pointer is what binding compares and uses, and owned keeps the object alive. An
    // environment map's record fills only the plain pointer, since the map owns its cube.
    record->texture = texture.get();
    record->owned = std::move(texture);
    // Alpha 0 stays 0 in the uncompressed formats with alpha; a block-compressed texel may not,
    // and a texture stored at another size has other texels.
    const auto format = ModeFormat(dest);
    if (image.sourceFormat == TextureModeArgb32 && w == first.width && h == first.height &&
        (format == gfx::TextureFormat::A8R8G8B8 || format == gfx::TextureFormat::A4R4G4B4 ||
         format == gfx::TextureFormat::A1R5G5B5)) {
        record->inkKnown = true;
        // Measuring the first level is enough, because InkedPixels gives no answer for quads drawn
        // smaller than their texels, where other levels could be read.
        record->ink = InkBox(first);
    }
    Debugger::Get().Log(3, "D3D8TEXTUREMANAGER: %s loaded", image.name.CStr());

    const uint32_t available = dev->AvailableTextureMemory();
    Debugger::Get().Log(3, "D3D8TEXTUREMANAGER: We have %d MB of available videoram", static_cast<int>(available / 1048576u));
    // The subtraction is signed and 64 bits wide, so if the device reports more memory free than
    // textureMemory the figure goes negative instead of wrapping.
    Debugger::Get().Log(3, "D3D8TEXTUREMANAGER: %d MB of videoram is in use by resources",
         static_cast<int>((int64_t{facility->textureMemory} - int64_t{available}) / 1048576));
    return record;
}

// Destroys the device texture but not the record, so handles that point at the record stay usable
// and bind as no texture. A record that is not listed, such as one released before or one of an
// environment map, is left alone.
void D3D8TextureManager::ReleaseTexture(DeviceTexture* r)
{
    const auto it = std::find(textures.begin(), textures.end(), r);
    if (it == textures.end()) return;
    textures.erase(it);
    // A stage still showing the texture must not match a later texture at the same address.
    Unbind(r->texture);
    r->texture = nullptr;
    r->owned.reset();
}

// One texture may be on several stages, so the whole table is searched. Null returns early because
// it would match every empty stage.
void D3D8TextureManager::Unbind(const gfx::BaseTexture* texture)
{
    if (texture == nullptr) return;
    for (int stage = 0; stage < D3D8RenderFacility::StageCount; ++stage)
        if (facility->boundTextures[stage] == texture) ApplyTextureRecord(stage, nullptr);
}

// ---------------------------------------------------------------- binding

void D3D8TextureManager::SetTexture(int stage, TextureHandle* handle)
{
    ApplyTextureRecord(stage, handle != nullptr ? handle->Record() : nullptr);
}

void D3D8TextureManager::ApplyTextureRecord(int stage, const DeviceTexture* record)
{
    if (stage < 0 || stage >= D3D8RenderFacility::StageCount) return;
    // While the device is lost only the table changes; the reset that brings it back unbinds
    // every stage first.
    gfx::Device* dev = Device();
    // Stored even when the texture turns out to be bound already, so RefreshMipFilter works from
    // the latest record.
    boundRecords[stage] = record;
    if (record == nullptr || record->texture == nullptr) {
        // Emptying an empty stage neither flushes nor counts as a switch, so a run of untextured
        // quads stays in one batch.
        if (facility->boundTextures[stage] == nullptr) return;
        FlushSprites();
        facility->boundTextures[stage] = nullptr;
        ++facility->liveStatistics.textureSwitches;
        if (dev) dev->SetTexture(stage, nullptr);
        return;
    }
    // This is what lets quads sharing a texture collect into one draw. It also means that a
    // changed filter, address mode or lodBiasOffset reaches the stage only at its next real switch
    // of texture.
    if (facility->boundTextures[stage] == record->texture) return;
    FlushSprites();
    facility->SetTextureStageState(stage, gfx::StageState::MinFilter, record->minFilter);
    facility->SetTextureStageState(stage, gfx::StageState::MagFilter, record->magFilter);
    facility->SetTextureStageState(stage, gfx::StageState::MipFilter, MipFilterFor(stage, *record));
    facility->SetTextureStageState(stage, gfx::StageState::AddressU, record->addressU);
    facility->SetTextureStageState(stage, gfx::StageState::AddressV, record->addressV);
    facility->SetTextureStageState(stage, gfx::StageState::MaxMipLevel, static_cast<uint32_t>(maxMipLevel));
    facility->SetTextureStageState(stage, gfx::StageState::MipLodBias, gfx::FloatBits(record->lodBias + lodBiasOffset));
    facility->boundTextures[stage] = record->texture;
    ++facility->liveStatistics.textureSwitches;
    if (dev) dev->SetTexture(stage, record->texture);
}

// Drops mip filtering where the stage's bound on texels per pixel shows that only the first level
// can be read. With no bias, a bound of 0.5 gives level -1 and turns it off, while 0.75 gives
// about -0.42 and keeps the record's filter. A bound of 0 means unknown, and it keeps the record's
// filter too, as do differing min and mag filters.
uint32_t D3D8TextureManager::MipFilterFor(int stage, const DeviceTexture& record) const
{
    const float bound = stage >= 0 && stage < D3D8RenderFacility::StageCount ? facility->texelsPerPixelBound[stage] : 0.0f;
    if (!(bound > 0.0f) || record.minFilter != record.magFilter) return record.mipFilter;
    // Half a level to spare: the rasteriser may measure a pixel's footprint by a cruder norm,
    // up to the square root of two larger than its length.
    const float level = std::log2(bound) + record.lodBias + lodBiasOffset;
    return level <= -0.5f ? static_cast<uint32_t>(gfx::TextureFilter::None) : record.mipFilter;
}

// Applies a changed texelsPerPixelBound to a texture that is already bound, which
// ApplyTextureRecord would skip.
void D3D8TextureManager::RefreshMipFilter(int stage)
{
    if (stage < 0 || stage >= D3D8RenderFacility::StageCount) return;
    const DeviceTexture* record = boundRecords[stage];
    if (record == nullptr || record->texture == nullptr || facility->boundTextures[stage] != record->texture) return;
    const uint32_t filter = MipFilterFor(stage, *record);
    // Comparing with the cached state first avoids a flush, and so a split batch, when the answer
    // is the same.
    if (facility->stageCache[size_t(stage)][size_t(gfx::StageState::MipFilter)] == filter) return;
    FlushSprites();
    facility->SetTextureStageState(stage, gfx::StageState::MipFilter, filter);
}

// ---------------------------------------------------------------- environment maps

EnvironmentMap* D3D8TextureManager::CreateEnvironmentMap(int size)
{
    // The map is owned by maps_ and its record by records_; environmentMaps holds plain pointers
    // for the reset and the destructor. The record is not put in textures, so ReleaseTexture does
    // not touch it.
    auto owned = std::make_unique<EnvironmentMap>(this, size);
    EnvironmentMap* map = owned.get();
    maps_.push_back(std::move(owned));
    environmentMaps.push_back(map);

    auto recordOwned = std::make_unique<DeviceTexture>();
    map->record = recordOwned.get();
    records_.push_back(std::move(recordOwned));
    map->record->width = size;
    map->record->height = size;
    // The handle refers to the record, not to the cube, so it stays valid when a device reset
    // replaces the cube.
    map->handle = std::make_unique<TextureHandle>(new Texture(map->record));
    if (!MakeCube(*map)) return nullptr;
    return map;
}

// Serves both creation and restoring after a reset. On failure the record's texture remains null
// and the map samples as no texture.
bool D3D8TextureManager::MakeCube(EnvironmentMap& map)
{
    gfx::Device* dev = Device();
    if (dev == nullptr || map.size < 1) return false;
    map.cube = dev->CreateCubeTexture(map.size, 1, EnvironmentFormat, true);
    if (!map.cube) return false;
    map.record->texture = map.cube.get();

    // Nothing renders into the map before it is first sampled: start every face black.
    for (int face = 0; face < 6; ++face) {
        // Clears only when the face really became the target; otherwise the clear would wipe
        // whatever target was current.
        if (dev->SetRenderTarget(map.cube.get(), static_cast<gfx::CubeFace>(face)))
            dev->Clear(gfx::kClearTarget, EnvironmentClearColour, 1.0f, 0);
    }
    dev->SetRenderTarget(nullptr, gfx::CubeFace::PositiveX);
    // Returning to the back buffer resets the viewport to the whole of it.
    if (facility->viewportWidth > 0 && facility->viewportHeight > 0)
        dev->SetViewport(gfx::Viewport{facility->viewport.left, facility->viewport.top, facility->viewportWidth,
                                       facility->viewportHeight, 0.0f, 1.0f});
    return true;
}

// Unbinding comes first, while the cube still exists and can be matched in the stage table. Maps,
// records and handles are kept, and their textures stay null until RestoreEnvironmentMaps.
void D3D8TextureManager::ReleaseEnvironmentMaps()
{
    for (EnvironmentMap* map : environmentMaps) {
        if (map->cube) Unbind(map->cube.get());
        map->record->texture = nullptr;
        map->cube.reset();
    }
}

// Maps that still have a cube are skipped, so a repeated call does not wipe them. Rebuilt cubes
// start black, and their earlier contents must be rendered again.
void D3D8TextureManager::RestoreEnvironmentMaps()
{
    for (EnvironmentMap* map : environmentMaps)
        if (!map->cube) MakeCube(*map);
}

}  // namespace zk
