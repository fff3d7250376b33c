#include "settings/options_dialog.h"

Tfrmoption::Tfrmoption(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmoption"));
}
