#pragma once

// What the progress window shows: the row and total gauges with their percentages, the caption
// and the rows that failed. The core writes it and hands it to the host; the window (or the
// CLI's progress line) renders it in its language and keeps its own clock.

#include <string>

#include "core/messages.h"

struct ProgressState {
    MessageId caption = MessageId::ConvertingAudioFiles;
    int rowValue = 0;    // 0..100
    int totalValue = 0;  // 0..totalMaximum
    int totalMaximum = 100;
    int rowPercent = 0;    // the row gauge's label; may pass 100 when a row runs long
    int totalPercent = 0;  // the total gauge's label
    int failedRows = 0;    // rows of this batch that failed; they count as done on the gauge

    // A gauge keeps its value within its range; a lower maximum lowers the value.
    void setTotalMaximum(int maximum);
    void setRow(int value);
    void setTotal(int value);  // with its label
    // The row gauge, the total gauge at `progressBase` + the row's percentage, and both labels.
    void report(int rowPercent, int progressBase);
    bool complete() const { return totalValue == totalMaximum; }
    // A new batch of `rows` rows: its caption, empty gauges and no failures. (Left-over values
    // would let the window call a batch done while a message of its first row is open.)
    void startBatch(MessageId batchCaption, int rows);
    // "有 N 个文件转换失败", or no message (Verbatim of nothing) when every row went through.
    Message failureMessage() const;
};

// A gauge's label, "N% 完成", for the front ends.
std::string percentDoneText(int percent, Language language);
std::string failureText(const ProgressState& progress, Language language);
// "所用时间：" + the time `ticks` 200 ms events make, as HH:nn:ss (hours wrap after a day).
std::string elapsedText(int ticks, Language language);
