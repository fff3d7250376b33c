#pragma once

// The borderless picture shown while the windows are built.

#include <QPixmap>
#include <QWidget>

class Tfrmsplash : public QWidget {
    Q_OBJECT
public:
    explicit Tfrmsplash(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
};
