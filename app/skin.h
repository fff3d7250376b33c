#pragma once

// The program's look: applies a skin archive (palette, font, style sheet) to the whole
// application and tells the skinned windows that it changed.

#include <QFont>
#include <QObject>
#include <QPalette>
#include <QString>

#include <string>

namespace skin {
struct SkinColors;
struct SkinData;
}  // namespace skin

class Skin : public QObject {
    Q_OBJECT
public:
    // appFolder ends with a separator; skins unpack into its "temp/".
    explicit Skin(std::string appFolder, QObject* parent = nullptr);

    // Unpacks the archive and applies its skin.ini. A damaged or unsafe archive keeps the current
    // look; a missing one applies whatever skin the unpack folder still holds. Both return false.
    bool applySkin(const std::string& archivePath);

    std::string unpackFolder() const { return appFolder_ + "temp/"; }

    // Applies parsed skin data; colours the skin leaves out come from the style's own palette,
    // so nothing of a previous skin stays behind.
    void apply(const skin::SkinData& data);

    // The skin's colours over the style's own palette; bevels and disabled texts are derived
    // from the skin's colours so they stay visible on dark skins.
    static QPalette paletteFor(const skin::SkinColors& colors);

    // A style sheet's url(...) made absolute under folder (Qt reads them from the working
    // folder otherwise). Only regular files inside folder and the program's own resources are
    // kept; any other url becomes empty.
    static QString resolveSheetUrls(const QString& sheet, const QString& folder);

signals:
    void skinChanged();

private:
    std::string appFolder_;
    QFont baseFont_;  // the program's font before any skin, for skins that name none
};
