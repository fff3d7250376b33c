/*
 * Keeps the gauges within their ranges and builds the captions the front ends show. The setters
 * clamp, and report drives both gauges from one row percentage. The text functions render the
 * messages in the caller's language. startBatch resets the caption, the failures and the gauges
 * before a batch's first report.
 */
#include "core/progress_state.h"

#include <algorithm>
#include <cstdio>

void ProgressState::setTotalMaximum(int maximum) {
    totalMaximum = std::max(maximum, 0);
    // Lowering the maximum pulls the value down with it; totalPercent is only recomputed by the
    // next setTotal.
    totalValue = std::min(totalValue, totalMaximum);
}

void ProgressState::setRow(int value) {
    rowValue = std::clamp(value, 0, 100);
}

void ProgressState::setTotal(int value) {
    totalValue = std::clamp(value, 0, totalMaximum);
    // The product is taken in long long so a large maximum times 100 cannot overflow int; e.g. 140
    // of 300 gives 46.
    totalPercent = totalMaximum > 0
                       ? static_cast<int>(static_cast<long long>(totalValue) * 100 / totalMaximum)
                       : 0;
}

void ProgressState::report(int percent, int progressBase) {
    setRow(percent);
    setTotal(progressBase + percent);
    // rowPercent keeps the unclamped percentage, so the label can pass 100 while the row gauge
    // stays at 100.
    rowPercent = percent;
}

void ProgressState::startBatch(MessageId batchCaption, int rows) {
    caption = batchCaption;
    failedRows = 0;
    // Each row is worth 100 units; e.g. with 3 rows the maximum is 300, and report(40, 100) sets
    // the total to 140.
    setTotalMaximum(rows * 100);
    report(0, 0);
}

Message ProgressState::failureMessage() const {
    // With no failures it returns an empty verbatim message.
    if (failedRows <= 0) return verbatimMessage({});
    return countedMessage(MessageId::FilesFailedOne, MessageId::FilesFailedMany, failedRows);
}

namespace {

Message percentDoneMessage(int percent) {
    return Message(MessageId::PercentDone).arg("percent", std::to_string(percent));
}

Message elapsedMessage(int ticks) {
    // Five ticks a second; the clock shows the time of day that many seconds make.
    long long seconds = (ticks / 5) % 86400;
    char text[16];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return Message(MessageId::ElapsedTime).arg("time", text);
}

}  // namespace

std::string percentDoneText(int percent, Language language) {
    return renderMessage(percentDoneMessage(percent), language);
}

std::string failureText(const ProgressState& progress, Language language) {
    return renderMessage(progress.failureMessage(), language);
}

std::string elapsedText(int ticks, Language language) {
    return renderMessage(elapsedMessage(ticks), language);
}
