#pragma once

// The properties dialog: a row's technical data and its tags.

#include <QDialog>

class Tfrmprop : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmprop(QWidget* parent = nullptr);
};
