// Feeds arbitrary bytes to the world map reader, as they are and as overwrites of a small valid
// map (so that mutations reach every section). Whatever it accepts must hold only indices and
// ranges inside their lists; anything else must be refused without a crash or a large allocation.
#include "game/world/WorldMapContents.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using zk::WorldMapContents;

// Appends values in the layout the map uses: integers low byte first whatever the machine's own
// order, floats as their 32 bits through Int, texts as a length with no terminator.
struct Bytes {
    std::vector<uint8_t> data;
    void Int(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    }
    void Float(float f)
    {
        int32_t bits = 0;
        std::memcpy(&bits, &f, 4);
        Int(bits);
    }
    void Floats(int n, float f)
    {
        for (int i = 0; i < n; ++i)
            Float(f);
    }
    void Text(const char* s)
    {
        const auto n = static_cast<int32_t>(std::strlen(s));
        Int(n);
        data.insert(data.end(), s, s + n);
    }
    // A ground material ends in a 4-byte value and an object material in a single byte, so they
    // take 32 and 29 bytes; the wrong choice would shift everything written after it.
    void Material(bool groundFlags)
    {
        for (int i = 0; i < 4; ++i)
            Int(-1);  // four colours and the power, as bytes
        Float(2.0f);
        Int(0);   // first texture
        Int(-1);  // second texture
        if (groundFlags)
            Int(4);
        else
            data.push_back(1);
    }
};

// The sections after the header: one of everything.
std::vector<uint8_t> ValidBody()
{
    // With one entry or one triangle per list, index 0 is valid for materials, boxes and models,
    // and 0, 1, 2 for vertices. Counts and references must stay in step when a section is edited,
    // or the fuzzer aborts on its first input.
    Bytes b;
    b.Int(1);
    b.Text("Grass.zkt");
    b.Int(1);
    b.Material(true);
    b.Int(3);
    b.Floats(3 * 8, 1.0f);
    b.Int(3);
    for (int32_t i : {0, 1, 2})
        b.Int(i);
    b.Int(1);  // patch
    b.Floats(4, 5.0f);
    b.Int(0);
    b.Int(3);
    b.Int(0);
    b.Int(9);
    b.Text("\xAB\xBE");
    b.Int(1);  // sound
    b.Text("Wind");
    b.data.push_back(3);
    b.Int(3);  // collision mesh
    b.Floats(9, 2.0f);
    // Counts triangles, not indices: 1 is followed by three indices, where the ground list above
    // states 3.
    b.Int(1);
    for (int32_t i : {0, 1, 2})
        b.Int(i);
    b.data.insert(b.data.end(), {1, 2, 3});
    b.Int(0);
    b.Int(42);
    b.Int(1);  // object material
    b.Material(false);
    b.Int(3);
    b.Floats(3 * 8, 0.5f);
    b.Int(3);
    for (int32_t i : {0, 1, 2})
        b.Int(i);
    b.Int(1);  // box
    b.Floats(6, 1.0f);
    b.Int(1);  // model
    b.Floats(4, 3.0f);
    b.Int(0);
    b.Int(1);
    for (int32_t v : {0, 3, 0, 3, 0})
        b.Int(v);
    b.Int(4);
    b.Int(0);
    b.Float(10.0f);
    b.data.push_back(0);
    b.Int(1);  // placed object
    b.Int(0);
    b.Floats(3, 1.0f);
    b.Floats(3, 0.0f);
    b.Float(1.0f);
    b.Int(1);
    b.Int(0);
    b.Int(5);
    b.Text("\xAB\xAD\xBA");
    return b.data;
}

// The sign is tested before the cast, since a negative index would become a huge size. Nothing is
// inside an empty list.
bool Inside(int32_t i, size_t n) { return i >= 0 && size_t(i) < n; }
// The sum is taken in size_t, so two large int32 values cannot overflow. An empty run at the very
// end passes: first 3, count 0, n 3.
bool Run(int32_t first, int32_t count, size_t n) { return first >= 0 && count >= 0 && size_t(first) + size_t(count) <= n; }

void Check(const WorldMapContents& m)
{
    // -1 means no texture and passes; other negative values fail.
    const auto texture = [&](int32_t t) { return t == -1 || Inside(t, m.textures.size()); };
    for (const auto* list : {&m.groundMaterials, &m.objectMaterials})
        for (const zk::MapMaterial& mat : *list)
            if (!texture(mat.firstTexture) || !texture(mat.secondTexture))
                std::abort();
    for (int32_t i : m.groundIndices)
        if (!Inside(i, m.groundVertices.size()))
            std::abort();
    // Start and length must both be multiples of 3, so a patch covers whole triangles: start 3
    // with count 3 passes, start 4 does not.
    for (const zk::WorldMapContents::Patch& p : m.patches)
        if (!Run(p.firstIndex, p.indexCount, m.groundIndices.size()) || p.firstIndex % 3 != 0 || p.indexCount % 3 != 0 ||
            !Inside(p.material, m.groundMaterials.size()))
            std::abort();
    if (m.collisionIndices.size() != 3 * m.triangleValues.size())
        std::abort();
    for (int32_t i : m.collisionIndices)
        if (!Inside(i, m.collisionVertices.size()))
            std::abort();
    if (m.objectVertexCount > WorldMapContents::MaxObjectVertices ||
        m.objectVertices.size() != size_t(m.objectVertexCount) * WorldMapContents::ObjectVertexSize)
        std::abort();
    for (int32_t i : m.objectIndices)
        if (!Inside(i, size_t(m.objectVertexCount)))
            std::abort();
    for (const zk::WorldMapContents::Model& model : m.models) {
        for (const zk::WorldMapContents::ModelPart& part : model.parts) {
            const zk::DrawRange& r = part.range;
            if (!Run(r.startIndex, r.indexCount, m.objectIndices.size()) ||
                !Run(r.firstVertex, r.vertexCount, size_t(m.objectVertexCount)) ||
                !Inside(part.material, m.objectMaterials.size()))
                std::abort();
            // Being inside the whole vertex list is not enough: a part's indices must stay in its
            // own vertex range, so first 3 with count 3 admits only 3 to 5. The Run tests above
            // keep this lookup and the sum in bounds.
            for (int32_t k = 0; k < r.indexCount; ++k) {
                const int32_t i = m.objectIndices[size_t(r.startIndex + k)];
                if (i < r.firstVertex || i >= r.firstVertex + r.vertexCount)
                    std::abort();
            }
        }
        // The box index counts only when the flag is set; without it any value is accepted.
        if ((model.flags & zk::WorldMapContents::Model::HasBox) != 0 && !Inside(model.box, m.boxes.size()))
            std::abort();
    }
    for (const zk::WorldMapContents::PlacedObject& o : m.objects) {
        if (!Inside(o.model, m.models.size()))
            std::abort();
        for (int32_t p : o.patches)
            if (!Inside(p, m.patches.size()))
                std::abort();
    }
}

void ReadAndCheck(const uint8_t* data, size_t size)
{
    // A null result is a refusal, which is a correct outcome for bad bytes, so only accepted maps
    // are checked.
    if (const auto contents = WorldMapContents::Read(std::span<const uint8_t>(data, size)))
        Check(*contents);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<uint8_t> valid = ValidBody();
    // If the reader refused the unmodified map, overwrites of it might never reach the later
    // sections, so that stops the run at once.
    static const bool validReads = WorldMapContents::Read(valid) != nullptr;
    if (!validReads)
        std::abort();
    ReadAndCheck(data, size);

    // Triples of (place low, place high, value) overwrite the valid map; one byte left over cuts
    // it to twice its value, two bytes to their 16-bit value.
    std::vector<uint8_t> body = valid;
    size_t k = 0;
    // The modulo keeps every place inside the map: bytes 0x58, 0x02 give 600, which wraps to 16 in
    // the 584-byte map.
    for (; k + 2 < size; k += 3)
        body[(size_t(data[k]) | size_t(data[k + 1]) << 8) % body.size()] = data[k + 2];
    // min lets the cut only shorten the map: a last byte of 100 leaves 200 bytes, and 0 leaves
    // none.
    if (size - k == 1)
        body.resize(std::min(body.size(), size_t(data[k]) * 2));
    else if (size - k == 2)
        body.resize(std::min(body.size(), size_t(data[k]) | size_t(data[k + 1]) << 8));
    ReadAndCheck(body.data(), body.size());
    return 0;
}
