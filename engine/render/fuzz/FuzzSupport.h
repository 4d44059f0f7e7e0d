#pragma once

#include "engine/core/DebugView.h"
#include "engine/core/Debugger.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace zk::fuzz {

// Rejection lines go to a view that drops them instead of queueing for the whole run.
class DroppingView : public DebugView {
public:
    void Receive(const SharedString&) override {}
};

// The common body of the reader fuzz targets: inputs over 64 KiB are skipped; the rest are fed
// to `one` once as they are and once behind `header`, a valid start of the format, so that the
// short runs reach the fields past it.
template <typename One>
int RunPlainAndFramed(const uint8_t* data, size_t size, std::initializer_list<uint8_t> header, One one)
{
    if (size > 0x10000) return 0;
    static DroppingView view;
    Debugger::Get().SetView(&view);

    one(data, size);
    std::vector<uint8_t> framed(header);
    framed.insert(framed.end(), data, data + size);
    one(framed.data(), framed.size());
    return 0;
}

}  // namespace zk::fuzz
