/*
 * Times matrix multiplication, quaternion rotation and a quaternion-to-matrix conversion followed
 * by a point transform, passing results to DoNotOptimize so the compiler can't drop the work.
 */
#include <benchmark/benchmark.h>

#include "engine/core/Matrix.h"
#include "engine/core/Quaternion.h"

namespace {

zk::Matrix SampleMatrix(float seed)
{
    // Gives each cell its own value: seed 1.0 puts 1.0 + 11 * 0.01 = 1.11 in m[2][3].
    zk::Matrix m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m.m[i][j] = seed + static_cast<float>(i * 4 + j) * 0.01f;
    return m;
}

void BM_MatrixMultiply(benchmark::State& state)
{
    const zk::Matrix a = SampleMatrix(1.0f);
    const zk::Matrix b = SampleMatrix(0.5f);
    zk::Matrix out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a.Multiply(out, b));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatrixMultiply);

void BM_QuaternionRotate(benchmark::State& state)
{
    zk::Quaternion q;
    // Unit length: 0.36 + 0.64 = 1.
    const zk::Vector3 axis(0.0f, 0.6f, 0.8f);
    for (auto _ : state) {
        q.RotateX(0.01f);
        q.RotateY(0.02f);
        q.RotateAxis(axis, 0.03f);
        benchmark::DoNotOptimize(q);
    }
}
BENCHMARK(BM_QuaternionRotate);

void BM_QuaternionToMatrixAndTransform(benchmark::State& state)
{
    zk::Quaternion q;
    q.RotateY(0.3f);
    q.RotateX(0.2f);
    zk::Matrix m;
    zk::Vector3 p(1.0f, 2.0f, 3.0f);
    for (auto _ : state) {
        q.ToMatrix(m);
        // The point is both input and output, so each pass depends on the one before.
        m.TransformCoord(p, p);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_QuaternionToMatrixAndTransform);

} // namespace
