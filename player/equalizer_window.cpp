/*
 * Builds the frameless, always-on-top equalizer window: a gain slider, band sliders, an on/off
 * button, a preset button, a close button and a response graph, all drawn from bitmap artwork over
 * a masked face. The constructor loads the stored settings into the Equalizer and shows them on
 * the controls with signals blocked. Only then does it connect the controls, so each later change
 * goes to the Equalizer and, when that reports a change, through updateEqualizer(), which repaints
 * the graph and applies the result. Hiding the window writes the settings back, and left-button
 * drags move it and tell the player.
 */
#include "player/equalizer_window.h"

#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <system_error>

#include "app/dialogs.h"
#include "player/bitmap_button_widget.h"
#include "player/bitmap_slider_widget.h"
#include "player/player_window.h"
#include "settings/converter_settings.h"

namespace {

constexpr QSize kFaceSize(275, 105);
constexpr QRect kGraphPlace(20, 27, Equalizer::kGraphWidth, Equalizer::kGraphHeight);
// Left edges of the band sliders, one entry per slider, 24 pixels apart; the gain slider sits
// apart at x 97.
constexpr int kSlideX[] = {121, 145, 169, 193, 217};
// Left edges of the decorative tracks painted under the gain and band sliders, also 24 pixels
// apart.
constexpr int kTrackX[] = {100, 124, 148, 172, 196, 220};
constexpr const char* kPresetFilter = QT_TRANSLATE_NOOP("Tfrmeq", "预设 (*.eq)|*.eq");

// The response graph: the face under it, the band line in black, the gain line in silver.
class EqGraph : public QWidget {
public:
    EqGraph(const FaceBitmap& face, const Equalizer& equalizer, QWidget* parent)
        : QWidget(parent), face_(face), equalizer_(equalizer) {
        // Presses fall through to the window beneath, so a press on the graph still starts a
        // window drag.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The face's own graph area is drawn first as the background, so each repaint wipes the
        // previous lines.
        face_.draw(painter, rect(), kGraphPlace);
        painter.setPen(QPen(Qt::black, 1));
        auto line = equalizer_.responseLine();
        QPolygon points;
        for (const auto& p : line) points << QPoint(p.x, p.y);
        painter.drawPolyline(points);
        painter.setPen(QPen(QColor(192, 192, 192), 1));
        int y = equalizer_.gainLineY();
        painter.drawLine(0, y, width() - 1, y);
    }

private:
    const FaceBitmap& face_;
    const Equalizer& equalizer_;
};

}  // namespace

Tfrmeq::Tfrmeq(Playback& playback, Storage storage, Host& host, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      equalizer_(playback),
      storage_(std::move(storage)),
      host_(host),
      face_(QStringLiteral("eqmain")),
      track_(QStringLiteral("slider")) {
    setObjectName(QStringLiteral("frmeq"));
    setWindowTitle(QStringLiteral("Quillatone"));
    setFixedSize(kFaceSize);
    // The window takes the shape of the face's non-magenta pixels; without artwork it stays a
    // plain rectangle.
    if (!face_.isNull()) setMask(face_.mask());

    const FaceBitmap thumb(QStringLiteral("volbal"));
    gainSlider_ = new BitmapSlider(Qt::Vertical, thumb, face::kVolumeThumb, this);
    gainSlider_->setObjectName(QStringLiteral("GainSlider"));
    gainSlider_->setGeometry(97, 26, 10, 55);
    gainSlider_->setRange(0, 100);
    // Initial values are set before any handler is connected, so they reach neither the Equalizer
    // nor the engine.
    gainSlider_->setValue(Equalizer::kStartGain);
    for (std::size_t i = 0; i < slides_.size(); ++i) {
        auto* slide = new BitmapSlider(Qt::Vertical, thumb, face::kVolumeThumb, this);
        slide->setObjectName(QStringLiteral("Slide%1").arg(i + 1));
        slide->setGeometry(kSlideX[i], 26, 10, 55);
        slide->setRange(Equalizer::kMinBand, Equalizer::kMaxBand);
        slide->setValue(0);
        slides_[i] = slide;
    }
    eqOnCheck_ = new TwoStateButton(FaceBitmap(QStringLiteral("eqon")), face::kEqOn, this);
    eqOnCheck_->setObjectName(QStringLiteral("EqOnCheck"));
    eqOnCheck_->setGeometry(20, 64, 20, 12);
    vsButton3_ = new BitmapButton(FaceBitmap(QStringLiteral("preset")), face::kPreset, this);
    vsButton3_->setObjectName(QStringLiteral("VsButton3"));
    vsButton3_->setGeometry(48, 62, 32, 15);
    vsButton2_ = new BitmapButton(FaceBitmap(QStringLiteral("closemin")), face::kClose, this);
    vsButton2_->setObjectName(QStringLiteral("VsButton2"));
    vsButton2_->setGeometry(247, 5, 9, 9);
    eqGraph_ = new EqGraph(face_, equalizer_, this);
    eqGraph_->setObjectName(QStringLiteral("EqGraph"));
    eqGraph_->setGeometry(kGraphPlace);

    presetMenu_ = new QMenu(this);
    presetMenu_->setObjectName(QStringLiteral("presetMenu"));
    auto* load = presetMenu_->addAction(tr("载入(&L)"), this, &Tfrmeq::loadPreset);
    load->setObjectName(QStringLiteral("loadPreset"));
    auto* save = presetMenu_->addAction(tr("保存(&S)"), this, &Tfrmeq::savePreset);
    save->setObjectName(QStringLiteral("savePreset"));
    presetMenu_->addSeparator();
    auto* reset = presetMenu_->addAction(tr("重置(&R)"), this, &Tfrmeq::resetPreset);
    reset->setObjectName(QStringLiteral("resetPreset"));

    // The file is read into the settings before the Equalizer takes them, and showPositions() then
    // makes the controls match what was loaded.
    loadEqualizerSettings(storage_.settings, storage_.settingsFile);
    equalizer_.loadFrom(storage_.settings);
    showPositions();

    connect(gainSlider_, &QAbstractSlider::valueChanged, this, [this](int value) {
        // setGain and setBand report whether the value changed; only then is the graph redrawn and
        // the engine told.
        if (equalizer_.setGain(value)) updateEqualizer();
    });
    for (std::size_t i = 0; i < slides_.size(); ++i)
        connect(slides_[i], &QAbstractSlider::valueChanged, this, [this, i](int value) {
            if (equalizer_.setBand(i, value)) updateEqualizer();
        });
    connect(eqOnCheck_, &QAbstractButton::clicked, this,
            [this](bool on) { equalizer_.switchBands(on); });
    connect(vsButton3_, &QAbstractButton::clicked, this,
            [this] { presetMenu_->popup(QCursor::pos()); });
    connect(vsButton2_, &QAbstractButton::clicked, this, [this] { hide(); });

    // Applies the loaded settings once, since the handlers above did not run for them.
    updateEqualizer();
}

Tfrmeq::~Tfrmeq() = default;

// The sliders and the button as the equalizer holds them, without running their handlers.
void Tfrmeq::showPositions() {
    // Blocked signals keep these setValue calls from reaching the handlers, so restoring positions
    // does not apply each band separately.
    QSignalBlocker quiet(gainSlider_);
    gainSlider_->setValue(equalizer_.gain());
    for (std::size_t i = 0; i < slides_.size(); ++i) {
        QSignalBlocker quietSlide(slides_[i]);
        slides_[i]->setValue(equalizer_.band(i));
    }
    eqOnCheck_->setChecked(equalizer_.isOn());
}

void Tfrmeq::updateEqualizer() {
    eqGraph_->repaint();  // at once, before the engine is told
    equalizer_.apply();
}

QString Tfrmeq::presetFolder() const {
    auto folder = Equalizer::presetFolder(storage_.dataFolder);
    std::error_code error;
    // The error_code overload reports a failed creation instead of throwing; the path is returned
    // either way.
    std::filesystem::create_directories(folder, error);  // the dialog opens there if it can
    return QString::fromStdString(folder.string());
}

void Tfrmeq::loadPreset() {
    QString file = dialogs::pickFile(
        this, {tr("载入预设"), dialogs::qtNameFilters(tr(kPresetFilter).toStdString()),
               presetFolder(), false});
    if (file.isEmpty()) return;
    Equalizer::Bands bands = Equalizer::readPreset(file.toStdString());
    // Each setValue that moves a slider runs its handler as if the user had moved it, and the
    // slider clamps values outside its range. The final updateEqualizer() applies even when no
    // slider moved.
    for (std::size_t i = 0; i < slides_.size(); ++i) slides_[i]->setValue(bands[i]);
    updateEqualizer();
}

void Tfrmeq::savePreset() {
    QString file = dialogs::pickFile(
        this, {tr("保存预设"), dialogs::qtNameFilters(tr(kPresetFilter).toStdString()),
               presetFolder(), true});
    if (file.isEmpty()) return;
    equalizer_.savePreset(file.toStdString(), host_);
}

void Tfrmeq::resetPreset() {
    // A slider already at its value emits nothing; the closing updateEqualizer() covers that case.
    for (BitmapSlider* slide : slides_) slide->setValue(0);
    gainSlider_->setValue(Equalizer::kStartGain);
    updateEqualizer();
}

void Tfrmeq::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    face_.draw(painter, rect(), QRect(QPoint(0, 0), kFaceSize));
    // Painted on the window itself at y 24, beneath the slider children that start at y 26.
    for (int x : kTrackX) track_.draw(painter, QPoint(x, 24), face::kSliderTrack);
}

void Tfrmeq::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only a show requested by the program docks the window; spontaneous shows from the window
    // system leave it where it is.
    if (!event->spontaneous() && player_) player_->dockEqualizer();
}

void Tfrmeq::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    if (player_) player_->equalizerHidden();
    // Settings are written on every program-requested hide, which includes the close button.
    equalizer_.writeSettings(storage_.settings, storage_.settingsFile, host_);
}

void Tfrmeq::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    // Offset from the window's corner to the grab point. For example, a window at (300,200)
    // pressed at global (320,210) gives (20,10), and a move to (500,400) places the window at
    // (480,390).
    dragOffset_ = event->globalPosition().toPoint() - pos();
}

void Tfrmeq::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) move(event->globalPosition().toPoint() - dragOffset_);
}

void Tfrmeq::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left-button release that ends a drag reports a move.
    if (event->button() != Qt::LeftButton || !dragging_) return;
    dragging_ = false;
    // Dragged on its own: it keeps to its new place beside the player.
    if (player_) player_->equalizerMoved();
}
