#include "core/progress_state.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string percentLabel(long long percent) {
    return std::to_string(percent) + "% 完成";
}

}  // namespace

void ProgressState::setTotalMaximum(int maximum) {
    totalMaximum = std::max(maximum, 0);
    totalValue = std::min(totalValue, totalMaximum);
}

void ProgressState::setRow(int value) {
    rowValue = std::clamp(value, 0, 100);
}

void ProgressState::setTotal(int value) {
    totalValue = std::clamp(value, 0, totalMaximum);
    totalText = percentLabel(
        totalMaximum > 0 ? static_cast<long long>(totalValue) * 100 / totalMaximum : 0);
}

void ProgressState::report(int rowPercent, int progressBase) {
    setRow(rowPercent);
    setTotal(progressBase + rowPercent);
    rowText = percentLabel(rowPercent);
}

void ProgressState::startBatch(const std::string& batchCaption, int rows) {
    caption = batchCaption;
    failedRows = 0;
    setTotalMaximum(rows * 100);
    report(0, 0);
}

std::string ProgressState::failureText() const {
    if (failedRows <= 0) return {};
    return "有 " + std::to_string(failedRows) + " 个文件转换失败";
}

std::string elapsedText(int ticks) {
    // Five ticks a second; the clock shows the time of day that many seconds make.
    long long seconds = (ticks / 5) % 86400;
    char text[16];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return std::string("所用时间：") + text;
}
