#include "tags/properties_dialog.h"

Tfrmprop::Tfrmprop(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmprop"));
}
