#include "engine/render/TransformStack.h"

#include "engine/core/Debugger.h"

namespace zk {

void TransformStack::Push()
{
    // Every caller pairs its push with a pop inside a frame; an overflow is a bug that must not
    // write past the saved array.
    if (depth >= Capacity) {
        Debugger::Get().Log(1, "TRANSFORMSTACK: Push beyond %d matrices ignored", Capacity);
        return;
    }
    saved[depth++] = current;
}

void TransformStack::Pop()
{
    if (depth <= 0) {
        Debugger::Get().Log(1, "TRANSFORMSTACK: Pop of an empty stack ignored");
        return;
    }
    current = saved[--depth];
    dirty = true;
}

void TransformStack::Multiply(const Matrix& m)
{
    current.Multiply(current, m);
    dirty = true;
}

void TransformStack::PreMultiply(const Matrix& m)
{
    m.Multiply(current, current);
    dirty = true;
}

void TransformStack::Load(const Matrix& m)
{
    current = m;
    dirty = true;
}

void TransformStack::LoadIdentity()
{
    current = Matrix();
    dirty = true;
}

} // namespace zk
