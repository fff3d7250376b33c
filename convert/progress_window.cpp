#include "convert/progress_window.h"

Tfrmenc::Tfrmenc(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmenc"));
}
