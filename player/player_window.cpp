/*
 * Builds the player window: a frameless, always-on-top widget that paints a bitmap face and lays
 * bitmap buttons, sliders and texts over it, each wired to PlayerControl (row choice, pause, seek,
 * repeat, shuffle) or straight to Playback (volume, balance, closing). Every handler first changes
 * the control, then calls showState, which copies the control's state into the widgets and starts
 * or stops the display timer to match. The timer's ticks run PlayerControl::displayTick, which
 * moves the time, the slider, the spectrum and the queue. The equalizer window follows the player
 * by a stored offset.
 */
#include "player/player_window.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QTimer>

#include "player/bitmap_button_widget.h"
#include "player/bitmap_slider_widget.h"
#include "player/bitmap_text_widget.h"
#include "player/equalizer_window.h"
#include "player/playback.h"
#include "player/scrolling_label_widget.h"
#include "player/spectrum_widget.h"

namespace {

// The face bitmap's size: the window's fixed size and the source rectangle paintEvent draws from.
constexpr QSize kFaceSize(275, 105);
// The time text is never narrower than this; showState widens it for longer texts such as
// "123:45".
constexpr int kTimeWidth = 49;  // "00:00"; longer times widen it
// Left and Right move this far; PlayerControl::seekBy clamps the result to 0..length and ignores
// the key when nothing plays or is paused.
constexpr std::int64_t kSeekStepMs = 5000;
// Up and Down change the volume slider by this; its 0..100 range clamps the value, so 98 + 5 gives
// 100.
constexpr int kVolumeStep = 5;

// Names, places and optionally hints a widget, returning it so that creation and placement fit in
// one expression; an empty hint leaves the tooltip alone.
template <typename Widget>
Widget* placed(Widget* widget, const char* name, QRect place, const QString& hint = {}) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(place);
    if (!hint.isEmpty()) widget->setToolTip(hint);
    return widget;
}

}  // namespace

// The control is built over the same playback and list, so it and this window act on one stream.
Tfrmplayer::Tfrmplayer(Playback& playback, const AudioList& list, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      playback_(playback),
      control_(playback, list),
      face_(QStringLiteral("mainpl")) {
    setObjectName(QStringLiteral("frmplayer"));
    setWindowTitle(QStringLiteral("Quillatone"));
    setFixedSize(kFaceSize);
    // A face that failed to load leaves the window rectangular instead of masking it with an empty
    // shape.
    if (!face_.isNull()) setMask(face_.mask());

    timerDisplay_ = new QTimer(this);
    timerDisplay_->setObjectName(QStringLiteral("TimerDisplay"));
    // About 30 ticks a second for the time, the slider and the spectrum bars.
    timerDisplay_->setInterval(33);
    connect(timerDisplay_, &QTimer::timeout, this, &Tfrmplayer::onDisplayTick);

    setFocusPolicy(Qt::StrongFocus);
    buildControls();
    // Sets the timer, glyph and texts from the control's starting state before the window is first
    // shown.
    showState();
}

Tfrmplayer::~Tfrmplayer() = default;

void Tfrmplayer::buildControls() {
    const FaceBitmap buttons(QStringLiteral("pbuttons"));
    const FaceBitmap toggles(QStringLiteral("shrpt"));
    const FaceBitmap panels(QStringLiteral("eqplbtn"));
    const FaceBitmap titleButtons(QStringLiteral("closemin"));
    const FaceBitmap position(QStringLiteral("poscur"));
    const FaceBitmap volume(QStringLiteral("volbal"));

    posTrackBar_ = placed(new BitmapSlider(Qt::Horizontal, position, face::kPositionThumb, this),
                          "PosTrackBar", {32, 66, 218, 7});
    // Percent of the track, the same scale as PlayerControl's slider position and endSeek.
    posTrackBar_->setRange(0, 100);
    volTrack_ = placed(new BitmapSlider(Qt::Horizontal, volume, face::kVolumeThumb, this),
                       "VolTrack", {127, 50, 70, 8}, tr("音量"));
    volTrack_->setRange(0, 100);
    // Set before the valueChanged connections below, so this start value does not reach Playback,
    // which already starts at the same volume and balance.
    volTrack_->setValue(Playback::kStartVolume);
    balTrack_ = placed(new BitmapSlider(Qt::Horizontal, volume, face::kVolumeThumb, this),
                       "BalTrack", {210, 50, 48, 8}, tr("平衡"));
    balTrack_->setRange(-100, 100);
    balTrack_->setValue(Playback::kStartBalance);

    btnPrev_ = placed(new BitmapButton(buttons, face::kPrev, this), "BtnPrev", {23, 79, 15, 12},
                      tr("上一曲"));
    btnPlay_ = placed(new BitmapButton(buttons, face::kPlay, this), "BtnPlay", {48, 79, 13, 12},
                      tr("播放选中文件"));
    btnPause_ = placed(new BitmapButton(buttons, face::kPause, this), "BtnPause", {71, 79, 14, 12},
                       tr("暂停"));
    btnStop_ = placed(new BitmapButton(buttons, face::kStop, this), "BtnStop", {95, 79, 13, 12},
                      tr("停止"));
    btnNext_ = placed(new BitmapButton(buttons, face::kNext, this), "BtnNext", {120, 80, 15, 12},
                      tr("下一曲"));
    btnOpen_ = placed(new BitmapButton(buttons, face::kOpen, this), "BtnOpen", {144, 79, 14, 12},
                      tr("添加音频文件"));
    rptCheck_ = placed(new TwoStateButton(toggles, face::kRepeat, this), "RptCheck",
                       {168, 79, 21, 12}, tr("循环"));
    shfCheck_ = placed(new TwoStateButton(toggles, face::kShuffle, this), "ShfCheck",
                       {192, 79, 27, 12}, tr("随机"));
    eqCheck_ =
        placed(new TwoStateButton(panels, face::kEqButton, this), "EQCheck", {219, 78, 20, 15});
    plCheck_ =
        placed(new TwoStateButton(panels, face::kPlButton, this), "PLCheck", {238, 78, 20, 15});
    vsButton1_ =
        placed(new BitmapButton(titleButtons, face::kMinimise, this), "VsButton1", {238, 5, 9, 9});
    vsButton2_ =
        placed(new BitmapButton(titleButtons, face::kClose, this), "VsButton2", {247, 5, 9, 9});

    stateText_ = placed(new BitmapText(face::stateFont(), this), "StateText", {24, 23, 9, 9});
    timePosText_ = placed(new BitmapText(face::timeFont(), this), "TimePosText", {39, 20, 49, 15});
    bpsText_ = placed(new BitmapText(face::textFont(), this), "BpsText", {126, 36, 41, 9});
    bpsText_->setScrolling(true);
    titleText_ = placed(new ScrollingLabel(this), "TitleText", {130, 20, 134, 13});
    titleText_->setAttribute(Qt::WA_TransparentForMouseEvents);
    titleText_->setAttribute(Qt::WA_TranslucentBackground);
    titleText_->setAutoFillBackground(false);
    QFont titleFont = titleText_->font();
    titleFont.setPixelSize(12);
    titleText_->setFont(titleFont);
    titleText_->setStyleSheet(QStringLiteral("color: #d8f0ff; background: transparent;"));

    gaugePaintBox_ = placed(new SpectrumWidget(this), "GaugePaintBox", {18, 37, 102, 25});
    gaugePaintBox_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The spectrum widget is a child of this window, so the captured this outlives every call the
    // control makes through these.
    control_.updateSpectrum = [this] { return gaugePaintBox_->updateSpectrum(playback_); };
    control_.fallSpectrum = [this] { return gaugePaintBox_->fall(); };
    // The keys belong to the window: no button or slider takes the focus from it.
    for (QWidget* child : findChildren<QWidget*>()) child->setFocusPolicy(Qt::NoFocus);

    connect(btnPlay_, &QAbstractButton::clicked, this, [this] {
        control_.play();
        showState();
    });
    connect(btnPause_, &QAbstractButton::clicked, this, [this] {
        control_.pause();
        showState();
    });
    connect(btnStop_, &QAbstractButton::clicked, this, [this] {
        control_.stop();
        showState();
    });
    connect(btnNext_, &QAbstractButton::clicked, this, [this] {
        control_.next();
        showState();
    });
    connect(btnPrev_, &QAbstractButton::clicked, this, [this] {
        control_.previous();
        showState();
    });
    connect(btnOpen_, &QAbstractButton::clicked, this, [this] {
        if (links_.addFiles) links_.addFiles(this);
    });
    connect(rptCheck_, &QAbstractButton::clicked, this, [this] {
        control_.toggleRepeat();
        showState();
    });
    connect(shfCheck_, &QAbstractButton::clicked, this, [this] {
        control_.toggleShuffle();
        showState();
    });
    // Hiding only when visible keeps a hidden equalizer from receiving another hide.
    connect(eqCheck_, &QAbstractButton::clicked, this, [this](bool on) {
        if (!equalizer_) return;
        if (on)
            equalizer_->show();
        else if (equalizer_->isVisible())
            equalizer_->hide();
    });
    connect(plCheck_, &QAbstractButton::clicked, this, [this](bool on) {
        if (!links_.mainWindow) return;
        if (on)
            links_.mainWindow->show();
        else if (links_.mainWindow->isVisible())
            links_.mainWindow->hide();
    });
    connect(vsButton1_, &QAbstractButton::clicked, this, &Tfrmplayer::minimiseClicked);
    connect(vsButton2_, &QAbstractButton::clicked, this, &Tfrmplayer::closeClicked);

    // While the slider is pressed the control's seeking flag stops ticks from moving it; only the
    // release seeks, to the percent then shown.
    connect(posTrackBar_, &QAbstractSlider::sliderPressed, this, [this] { control_.beginSeek(); });
    connect(posTrackBar_, &QAbstractSlider::sliderReleased, this, [this] {
        control_.endSeek(posTrackBar_->value());
        showState();
    });
    // Fires for dragging, for the Up and Down keys and for setVolumeSlider, but only when the
    // clamped value actually changes.
    connect(volTrack_, &QAbstractSlider::valueChanged, this,
            [this](int value) { playback_.setVolume(value); });
    connect(balTrack_, &QAbstractSlider::valueChanged, this,
            [this](int value) { playback_.setBalance(value); });
}

void Tfrmplayer::showState() {
    // Compared against isActive because QTimer::start on a running timer restarts its interval.
    if (control_.displayTimerOn() != timerDisplay_->isActive()) {
        if (control_.displayTimerOn())
            timerDisplay_->start();
        else
            timerDisplay_->stop();
    }
    stateText_->setText(QString(QChar(control_.stateGlyph())));
    timePosText_->setText(QString::fromStdString(control_.timeText()));
    timePosText_->resize(std::max(kTimeWidth, timePosText_->textWidth()), timePosText_->height());
    // A slider held by the user keeps the user's position; otherwise it is set with its signals
    // blocked, so the control's value is not sent back as a user change.
    if (!posTrackBar_->isSliderDown()) {
        QSignalBlocker quiet(posTrackBar_);
        posTrackBar_->setValue(control_.sliderPosition());
    }
    const std::string& bps = playback_.bpsText();
    // With no stream opened the bit text is empty, and this fixed text is shown in its place.
    bpsText_->setText(bps.empty() ? QStringLiteral("128 kbs") : QString::fromStdString(bps));
    titleText_->setText(QString::fromStdString(playback_.titleText()));
    rptCheck_->setChecked(control_.repeat());
    shfCheck_->setChecked(control_.shuffle());
    // Lets the owner update what it shows of the state, such as the main window's glyph.
    if (stateShown) stateShown();
}

void Tfrmplayer::setVolumeSlider(int volume) {
    volTrack_->setValue(volume);
}

void Tfrmplayer::playSelectedRow() {
    // Nothing is shown when the selected row did not play or none is selected.
    if (!control_.playSelected()) return;
    showState();
    show();
    raise();
}

void Tfrmplayer::onDisplayTick() {
    control_.displayTick();
    showState();
}

// The equalizer sits directly below the player: offset (0, -h) puts it at the player's position
// plus h in y, and the checked button says it is shown.
void Tfrmplayer::dockEqualizer() {
    if (!equalizer_) return;
    eqCheck_->setChecked(true);
    eqOffset_ = QPoint(0, -equalizer_->height());
    equalizer_->move(pos() - eqOffset_);
}

void Tfrmplayer::equalizerHidden() {
    eqCheck_->setChecked(false);
}

void Tfrmplayer::equalizerMoved() {
    // Keeps the equalizer where the user dragged it relative to the player, for later player
    // moves.
    if (equalizer_) eqOffset_ = pos() - equalizer_->pos();
}

void Tfrmplayer::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // A hidden equalizer is not moved; dockEqualizer or the stored offset places it when it
    // returns.
    if (equalizer_ && equalizer_->isVisible()) equalizer_->move(pos() - eqOffset_);
}

// Keys not listed go to QWidget; each handled key ends with showState so glyph, time and timer
// follow at once.
void Tfrmplayer::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Space:
            control_.playPause();
            break;
        case Qt::Key_Left:
            control_.seekBy(-kSeekStepMs);
            break;
        case Qt::Key_Right:
            control_.seekBy(kSeekStepMs);
            break;
        case Qt::Key_Up:
            setVolumeSlider(volTrack_->value() + kVolumeStep);
            break;
        case Qt::Key_Down:
            setVolumeSlider(volTrack_->value() - kVolumeStep);
            break;
        case Qt::Key_Z:
            control_.previous();
            break;
        case Qt::Key_X:
            control_.play();
            break;
        case Qt::Key_C:
            control_.pause();
            break;
        case Qt::Key_V:
            control_.stop();
            break;
        case Qt::Key_B:
            control_.next();
            break;
        default:
            return QWidget::keyPressEvent(event);
    }
    showState();
}

void Tfrmplayer::closeEqualizer() {
    if (equalizer_ && equalizer_->isVisible()) equalizer_->close();
}

void Tfrmplayer::showMainIfHidden() {
    if (links_.mainWindow && !links_.mainWindow->isVisible()) links_.mainWindow->show();
}

// Minimising leaves the stream playing; only the windows change.
void Tfrmplayer::minimiseClicked() {
    hide();
    closeEqualizer();
    showMainIfHidden();
}

// Closing stops, rewinds and frees the stream, so a later play opens its row again.
void Tfrmplayer::closeClicked() {
    hide();
    playback_.stopAndRewind();
    playback_.releasePlayback();
    closeEqualizer();
    showMainIfHidden();
}

void Tfrmplayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    face_.draw(painter, rect(), QRect(QPoint(0, 0), kFaceSize));
}

void Tfrmplayer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shows coming from the window system, such as a restore, change nothing; the window is
    // centred on the main window once, at its first own show.
    if (event->spontaneous()) return;
    if (!placed_ && links_.mainWindow) {
        move(links_.mainWindow->geometry().center() - rect().center());
        placed_ = true;
    }
    // Rebuilt on each non-spontaneous show, before the spectrum draws again.
    gaugePaintBox_->buildSpectrumSurfaces();
}

void Tfrmplayer::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    // The grab point's distance from the window's corner, kept while dragging so the face does not
    // jump under the cursor.
    dragOffset_ = event->globalPosition().toPoint() - pos();
}

void Tfrmplayer::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) move(event->globalPosition().toPoint() - dragOffset_);
}

void Tfrmplayer::mouseReleaseEvent(QMouseEvent* event) {
    // Other buttons neither start nor end a drag.
    if (event->button() != Qt::LeftButton || !dragging_) return;
    dragging_ = false;
}
