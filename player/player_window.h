#pragma once

// The player window.

#include <QWidget>

class Tfrmplayer : public QWidget {
    Q_OBJECT
public:
    explicit Tfrmplayer(QWidget* parent = nullptr);
};
