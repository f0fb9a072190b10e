/*
 * Lets QProgressBar paint itself, then draws a vertical line over it for each mark within its
 * range.
 */
#include "MarkedProgressBar.h"

#include <QPainter>

void TMarkedProgressBar::SetMarks(const std::vector<int64_t>& marks) {
    if (marks == FMarks) return;
    FMarks = marks;
    update();
}

void TMarkedProgressBar::paintEvent(QPaintEvent* event) {
    QProgressBar::paintEvent(event);
    // An empty range would divide by zero below.
    if (FMarks.empty() || maximum() <= minimum()) return;
    QPainter painter(this);
    // Seen on the filled part and on the empty one alike.
    painter.setPen(QColor(0xC0, 0x00, 0x00));
    const int64_t range = int64_t(maximum()) - minimum();
    for (const int64_t mark : FMarks) {
        if (mark < minimum() || mark > maximum()) continue;
        // Scaled to width() - 1 so that a mark at the maximum lands on the last column: 30000 of
        // 60000 in a width of 201 gives x = 100.
        const int x = int((mark - minimum()) * (width() - 1) / range);
        painter.drawLine(x, 0, x, height() - 1);
    }
}
