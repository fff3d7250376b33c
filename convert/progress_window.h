#pragma once

// The progress window of a conversion batch.

#include <QDialog>

class Tfrmenc : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmenc(QWidget* parent = nullptr);
};
