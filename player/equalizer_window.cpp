#include "player/equalizer_window.h"

Tfrmeq::Tfrmeq(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmeq"));
}
