#pragma once

// The equalizer window that moves with the player.

#include <QWidget>

class Tfrmeq : public QWidget {
    Q_OBJECT
public:
    explicit Tfrmeq(QWidget* parent = nullptr);
};
