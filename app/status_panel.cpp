/*
 * Paints its own text, elided in the middle to the current contents width. shownText recomputes
 * that from text() at every paint and tooltip, so it follows resizes.
 */
#include "app/status_panel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

StatusPanel::StatusPanel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setContentsMargins(4, 0, 4, 0);
    setTextFormat(Qt::PlainText);
}

QString StatusPanel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

QSize StatusPanel::minimumSizeHint() const {
    QSize hint = QLabel::minimumSizeHint();
    // Capped at the width of twelve 'x' characters: with a 7-pixel x, at most 84 pixels.
    hint.setWidth(std::min(hint.width(), fontMetrics().horizontalAdvance(QLatin1Char('x')) * 12));
    return hint;
}

QSize StatusPanel::sizeHint() const {
    QSize hint = QLabel::sizeHint();
    // The preferred width is the capped minimum, so a long text never asks for more room.
    hint.setWidth(minimumSizeHint().width());
    return hint;
}

bool StatusPanel::event(QEvent* event) {
    // A panel with its own tooltip keeps it; otherwise a cut text shows whole in the tooltip.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (shownText() != text())
            QToolTip::showText(help->globalPos(), text(), this);
        else
            QToolTip::hideText();
        // Consumed here so QLabel's own tooltip handling does not run.
        return true;
    }
    return QLabel::event(event);
}

void StatusPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, palette(),
                          isEnabled(), shownText(), foregroundRole());
}
