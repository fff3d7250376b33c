#pragma once

// The options dialog: shows and edits the settings.

#include <QDialog>

class Tfrmoption : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmoption(QWidget* parent = nullptr);
};
