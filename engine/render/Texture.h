#pragma once

#include <atomic>

namespace zk {

struct DeviceTexture;

// The texture resource: the texture manager's record of one device texture. Every handle made
// from a cached texture holds the same Texture; it goes when its last holder lets it go. The
// DeviceTexture stays with the texture manager.
class Texture {
public:
    explicit Texture(DeviceTexture* deviceRecord) : record(deviceRecord) {}
    virtual ~Texture() = default;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    virtual void Touch() {}
    // One more holder: the same object comes back.
    virtual Texture* Share()
    {
        shares_.fetch_add(1, std::memory_order_relaxed);
        return this;
    }
    // One holder less; the last one destroys the object.
    void Drop()
    {
        if (shares_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    DeviceTexture* record = nullptr;

private:
    std::atomic<int> shares_{1};
};

// What the factories hand out: one Texture, or none when the texture was not loaded (an empty
// handle). The caller keeps it as long as it uses the texture.
class TextureHandle {
public:
    TextureHandle() = default;
    // Takes over one holder's share of t (from new Texture or Share()).
    explicit TextureHandle(Texture* t) : texture(t) {}
    ~TextureHandle()
    {
        if (texture) texture->Drop();
    }
    TextureHandle(const TextureHandle&) = delete;
    TextureHandle& operator=(const TextureHandle&) = delete;

    // Lets the held Texture go, then holds t (taking over its share).
    void Assign(Texture* t)
    {
        if (texture) texture->Drop();
        texture = t;
    }
    bool IsEmpty() const { return texture == nullptr; }
    DeviceTexture* Record() const { return texture ? texture->record : nullptr; }

    Texture* texture = nullptr;
};

}  // namespace zk
