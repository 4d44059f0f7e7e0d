#pragma once

// The ground's heights on a grid of cells, from the ground's collision triangles, with the sea's
// height where there is no ground or the ground lies below it: what the test pilots' eyes take
// for the ground the picture shows.
#include "engine/core/Vector3.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zk::frontendtest {

struct Relief {
    float x0 = 0.0f, z0 = 0.0f, cell = 60.0f, sea = 0.0f;
    int nx = 0, nz = 0;
    std::vector<float> heights;

    float At(float x, float z) const {
        const int i = int(std::floor((x - x0) / cell)), k = int(std::floor((z - z0) / cell));
        if (i < 0 || k < 0 || i >= nx || k >= nz) return sea;
        return std::max(sea, heights[size_t(k) * size_t(nx) + size_t(i)]);
    }

    // The highest triangle over each cell's centre; only the sea without triangles.
    static Relief Of(const std::vector<Vector3>& v, const std::vector<int32_t>& idx, float sea) {
        Relief r;
        r.sea = sea;
        if (v.empty() || idx.size() < 3) return r;
        float x1 = -1e30f, z1 = -1e30f;
        r.x0 = r.z0 = 1e30f;
        for (const Vector3& p : v) {
            r.x0 = std::min(r.x0, p.x);
            r.z0 = std::min(r.z0, p.z);
            x1 = std::max(x1, p.x);
            z1 = std::max(z1, p.z);
        }
        r.nx = int((x1 - r.x0) / r.cell) + 1;
        r.nz = int((z1 - r.z0) / r.cell) + 1;
        r.heights.assign(size_t(r.nx) * size_t(r.nz), -1e30f);
        for (size_t t = 0; t + 2 < idx.size(); t += 3) {
            const Vector3& a = v[size_t(idx[t])];
            const Vector3& b = v[size_t(idx[t + 1])];
            const Vector3& c = v[size_t(idx[t + 2])];
            const float det = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
            if (std::fabs(det) < 1e-6f) continue;
            const int i0 = std::max(0, int((std::min({a.x, b.x, c.x}) - r.x0) / r.cell));
            const int i1 = std::min(r.nx - 1, int((std::max({a.x, b.x, c.x}) - r.x0) / r.cell));
            const int k0 = std::max(0, int((std::min({a.z, b.z, c.z}) - r.z0) / r.cell));
            const int k1 = std::min(r.nz - 1, int((std::max({a.z, b.z, c.z}) - r.z0) / r.cell));
            for (int k = k0; k <= k1; ++k)
                for (int i = i0; i <= i1; ++i) {
                    const float x = r.x0 + (float(i) + 0.5f) * r.cell;
                    const float z = r.z0 + (float(k) + 0.5f) * r.cell;
                    const float l1 = ((b.z - c.z) * (x - c.x) + (c.x - b.x) * (z - c.z)) / det;
                    const float l2 = ((c.z - a.z) * (x - c.x) + (a.x - c.x) * (z - c.z)) / det;
                    const float l3 = 1.0f - l1 - l2;
                    if (l1 < -0.01f || l2 < -0.01f || l3 < -0.01f) continue;
                    float& h = r.heights[size_t(k) * size_t(r.nx) + size_t(i)];
                    h = std::max(h, l1 * a.y + l2 * b.y + l3 * c.y);
                }
        }
        return r;
    }
};

}  // namespace zk::frontendtest
