#include "app/skin.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QPalette>
#include <QRegularExpression>
#include <QStyle>

#include <optional>
#include <utility>

#include "core/skin_archive.h"

Skin::Skin(std::string appFolder, QObject* parent)
    : QObject(parent), appFolder_(std::move(appFolder)), baseFont_(QApplication::font()) {}

bool Skin::applySkin(const std::string& archivePath) {
    const skin::UnpackResult unpacked = skin::unpackSkinArchive(archivePath, unpackFolder());
    if (unpacked == skin::UnpackResult::Missing) {
        // The look of an earlier run stays: the unpack folder still holds its skin.
        if (auto previous = skin::readSkinIni(unpackFolder())) apply(*previous);
        return false;
    }
    if (unpacked != skin::UnpackResult::Unpacked) return false;
    auto data = skin::readSkinIni(unpackFolder());
    if (!data) return false;
    apply(*data);
    return true;
}

QString Skin::resolveSheetUrls(const QString& sheet, const QString& folder) {
    // Leaves absolute paths, resources (":/") and schemes ("qrc:", "data:") alone.
    static const QRegularExpression url(
        QStringLiteral(R"(url\(\s*(["']?)(?![a-zA-Z][a-zA-Z0-9+.-]*:|/|:)([^"')]+)\1\s*\))"));
    QString base = folder;
    if (!base.endsWith(u'/')) base += u'/';
    QString result = sheet;
    result.replace(url, QStringLiteral("url(\"") + base + QStringLiteral("\\2\")"));
    return result;
}

namespace {

QColor mixed(const QColor& a, const QColor& b, double aShare) {
    auto mix = [aShare](int x, int y) { return static_cast<int>(x * aShare + y * (1 - aShare)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

}  // namespace

QPalette Skin::paletteFor(const skin::SkinColors& c) {
    QPalette palette = QApplication::style()->standardPalette();
    auto set = [&palette](QPalette::ColorRole role, const std::optional<skin::Rgb>& rgb) {
        if (!rgb) return;
        QColor color = QColor::fromRgb(static_cast<QRgb>(*rgb));
        palette.setColor(QPalette::Active, role, color);
        palette.setColor(QPalette::Inactive, role, color);
        palette.setColor(QPalette::Disabled, role, color);
    };
    set(QPalette::Window, c.window);
    set(QPalette::WindowText, c.windowText);
    set(QPalette::Base, c.base);
    set(QPalette::AlternateBase, c.alternateBase);
    set(QPalette::Text, c.text);
    set(QPalette::Button, c.button);
    set(QPalette::ButtonText, c.buttonText);
    set(QPalette::Highlight, c.highlight);
    set(QPalette::HighlightedText, c.highlightedText);
    set(QPalette::ToolTipBase, c.toolTipBase);
    set(QPalette::ToolTipText, c.toolTipText);
    set(QPalette::Link, c.link);
    set(QPalette::PlaceholderText, c.placeholderText);

    // Bevels follow the skin's button colour, or a dark skin gets light grey edges.
    if (c.button) {
        const QColor button = palette.color(QPalette::Active, QPalette::Button);
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, QPalette::Light, button.lighter(150));
            palette.setColor(group, QPalette::Midlight, button.lighter(125));
            palette.setColor(group, QPalette::Mid, button.darker(150));
            palette.setColor(group, QPalette::Dark, button.darker(200));
            palette.setColor(group, QPalette::Shadow, button.darker(300));
        }
    }
    // Disabled text fades into its own background, whatever the skin's colours.
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> onBackground[] = {
        {QPalette::WindowText, QPalette::Window},
        {QPalette::Text, QPalette::Base},
        {QPalette::ButtonText, QPalette::Button},
    };
    for (const auto& [text, background] : onBackground)
        palette.setColor(QPalette::Disabled, text,
                         mixed(palette.color(QPalette::Active, text),
                               palette.color(QPalette::Active, background), 0.45));
    if (!c.placeholderText && (c.text || c.base)) {
        QColor placeholder = mixed(palette.color(QPalette::Active, QPalette::Text),
                                   palette.color(QPalette::Active, QPalette::Base), 0.5);
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, QPalette::PlaceholderText, placeholder);
    }
    return palette;
}

void Skin::apply(const skin::SkinData& data) {
    QApplication::setPalette(paletteFor(data.colors));

    QFont font = baseFont_;
    if (!data.fontFamilies.empty()) {
        // The program's own families stay behind the skin's, for the Chinese texts.
        QStringList families;
        for (const std::string& family : data.fontFamilies)
            families << QString::fromStdString(family);
        for (const QString& family : baseFont_.families())
            if (!families.contains(family)) families << family;
        font.setFamilies(families);
    }
    if (data.fontPixelSize > 0) font.setPixelSize(data.fontPixelSize);
    QApplication::setFont(font);

    QString sheet;
    if (!data.styleSheetPath.empty()) {
        QFile file(QString::fromStdString(data.styleSheetPath));
        if (file.open(QIODevice::ReadOnly))
            sheet = resolveSheetUrls(QString::fromUtf8(file.readAll()),
                                     QString::fromStdString(unpackFolder()));
    }
    qApp->setStyleSheet(sheet);
    emit skinChanged();
}
