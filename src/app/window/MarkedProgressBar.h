#pragma once

#include <QProgressBar>

#include <cstdint>
#include <vector>

// The playback's progress bar, with a tick at each marker of the file loaded: where a marker lies
// in the bar's range (milliseconds of the file).
class TMarkedProgressBar : public QProgressBar {
public:
    using QProgressBar::QProgressBar;

    // Redrawn only when they change: the window hands them over at every tick.
    void SetMarks(const std::vector<int64_t>& marks);
    const std::vector<int64_t>& Marks() const { return FMarks; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<int64_t> FMarks;
};
