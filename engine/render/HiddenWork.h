#pragma once

namespace zk {

// Whether the drawing code leaves out work that cannot change a pixel (draws wholly outside the
// view, parts later covered whatever lies behind them). On by default; turned off only so that
// a benchmark can draw one moment both ways in one process and compare the time and the picture.
void SetSkipHiddenWork(bool on);
bool SkipHiddenWork();

} // namespace zk
