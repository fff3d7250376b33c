#pragma once

// What the progress window shows: the row and total gauges with their labels, the caption and
// the rows that failed. The core writes it and hands it to the host; the window (or the CLI's
// progress line) displays it and keeps its own clock.

#include <string>

struct ProgressState {
    std::string caption = "转换音频文件";
    int rowValue = 0;    // 0..100
    int totalValue = 0;  // 0..totalMaximum
    int totalMaximum = 100;
    std::string rowText = "0% 完成";
    std::string totalText = "0% 完成";
    int failedRows = 0;  // rows of this batch that failed; they count as done on the gauge

    // A gauge keeps its value within its range; a lower maximum lowers the value.
    void setTotalMaximum(int maximum);
    void setRow(int value);
    void setTotal(int value);  // with its label
    // The row gauge, the total gauge at `progressBase` + the row's percentage, and both labels.
    void report(int rowPercent, int progressBase);
    bool complete() const { return totalValue == totalMaximum; }
    // A new batch of `rows` rows: its caption, empty gauges and no failures. (Left-over values
    // would let the window call a batch done while a message of its first row is open.)
    void startBatch(const std::string& batchCaption, int rows);
    // "有 N 个文件转换失败", or nothing when every row went through.
    std::string failureText() const;
};

// "所用时间：" + the time `ticks` 200 ms events make, as HH:nn:ss (hours wrap after a day).
std::string elapsedText(int ticks);
