#pragma once

// What the progress window shows: the row and total gauges with their labels, the caption and
// the elapsed time. The core writes it; the window (or the CLI's progress line) displays it.

#include <string>

struct ProgressState {
    std::string caption = "转换音频文件";
    int rowValue = 0;    // 0..100
    int totalValue = 0;  // 0..totalMaximum
    int totalMaximum = 100;
    std::string rowText = "0% 完成";
    std::string totalText = "0% 完成";
    int elapsedTicks = 0;  // 200 ms timer events since the window was shown

    // A gauge keeps its value within its range; a lower maximum lowers the value.
    void setTotalMaximum(int maximum);
    void setRow(int value);
    void setTotal(int value);
    // The row gauge, the total gauge at `progressBase` + the row's percentage, and both labels.
    void report(int rowPercent, int progressBase);
    bool complete() const { return totalValue == totalMaximum; }
    // One more timer event; returns the elapsed time text "所用时间：HH:nn:ss".
    std::string tick();
};

// "所用时间：" + the time `ticks` 200 ms events make, as HH:nn:ss (hours wrap after a day).
std::string elapsedText(int ticks);
