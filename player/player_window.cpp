#include "player/player_window.h"

Tfrmplayer::Tfrmplayer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmplayer"));
}
