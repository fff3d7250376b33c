#pragma once

// The artwork of the player and equalizer windows and where each control's cells lie in it.
//
// The bitmaps are built from the SVG sources in resources/player and carried in the program as
// ":/player/NAME.bmp" with a twice-as-large ":/player/NAME@2x.bmp". Magenta (#FF00FF) is the
// mask colour: on a face it marks what is not part of the window, on a control what lets the
// face show through.

#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QRegion>
#include <QString>

class QPainter;

class FaceBitmap {
public:
    FaceBitmap() = default;
    // Loads the bitmap NAME ("mainpl", "pbuttons", ...); isNull() when there is none.
    explicit FaceBitmap(const QString& name);

    bool isNull() const { return image_.isNull(); }
    // At scale 1.
    QSize size() const { return image_.size(); }
    // The scale-1 bitmap as drawn, magenta included.
    const QImage& image() const { return image_; }
    // Every pixel that is not magenta: a face window's mask.
    QRegion mask() const;
    // Draws `source` (scale-1 pixels of the bitmap) into `target`, from the 2x bitmap when the
    // painter's device has a scale above 1, without smoothing. Magenta stays see-through.
    void draw(QPainter& painter, const QRect& target, const QRect& source) const;
    void draw(QPainter& painter, QPoint at, const QRect& source) const {
        draw(painter, QRect(at, source.size()), source);
    }

private:
    QImage image_;
    QPixmap normal_;
    QPixmap doubled_;
};

// Cells of a button and of a slider's thumb.
struct ButtonCells {
    QRect normal;
    QRect pressed;
};

// Cells of a two-state button.
struct ToggleCells {
    QRect off;
    QRect offPressed;
    QRect on;
    QRect onPressed;
};

// A bitmap font: glyph i of `glyphs` is cell i of the bitmap, `columns` cells to a row.
struct GlyphFont {
    QString bitmap;
    QString glyphs;
    QSize cell;
    int columns;
};

namespace face {

// Buttons have their pressed cell below the normal one.
inline ButtonCells stacked(QRect first) {
    return {first, first.translated(0, first.height())};
}
// Two-state buttons: off, off pressed, on, on pressed, one below the other.
inline ToggleCells stackedToggle(QRect first) {
    int h = first.height();
    return {first, first.translated(0, h), first.translated(0, 2 * h), first.translated(0, 3 * h)};
}

// "pbuttons.bmp"
inline const ButtonCells kPrev = stacked({0, 0, 15, 12});
inline const ButtonCells kPlay = stacked({15, 0, 13, 12});
inline const ButtonCells kPause = stacked({28, 0, 14, 12});
inline const ButtonCells kStop = stacked({42, 0, 13, 12});
inline const ButtonCells kNext = stacked({55, 0, 15, 12});
inline const ButtonCells kOpen = stacked({70, 0, 14, 12});
// "shrpt.bmp"
inline const ToggleCells kRepeat = stackedToggle({0, 0, 21, 12});
inline const ToggleCells kShuffle = stackedToggle({21, 0, 27, 12});
// "eqplbtn.bmp"
inline const ToggleCells kEqButton = stackedToggle({0, 0, 20, 15});
inline const ToggleCells kPlButton = stackedToggle({20, 0, 20, 15});
// "closemin.bmp": first row close, second row minimise; pressed to the right.
inline const ButtonCells kClose = {{0, 0, 9, 9}, {9, 0, 9, 9}};
inline const ButtonCells kMinimise = {{0, 9, 9, 9}, {9, 9, 9, 9}};
// "eqon.bmp", "preset.bmp"
inline const ToggleCells kEqOn = stackedToggle({0, 0, 20, 12});
inline const ButtonCells kPreset = stacked({0, 0, 32, 15});
// Slider thumbs, pressed to the right: "poscur.bmp" and "volbal.bmp" (also the equalizer's).
inline const ButtonCells kPositionThumb = {{0, 0, 14, 7}, {14, 0, 14, 7}};
inline const ButtonCells kVolumeThumb = {{0, 0, 10, 8}, {10, 0, 10, 8}};
// "slider.bmp": the equalizer's decorative track.
inline const QRect kSliderTrack{0, 0, 3, 54};

// "playpaus.bmp", "nums_ex.bmp" and "text.bmp" (printable ASCII, 32 to a row).
GlyphFont stateFont();
GlyphFont timeFont();
GlyphFont textFont();

}  // namespace face
