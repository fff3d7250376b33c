/*
 * Applies a skin to the whole application in three steps (palette, font, style sheet), then emits
 * skinChanged so skinned windows can refresh. applySkin unpacks an archive into the unpack folder
 * and reads its skin.ini before handing the parsed data to apply. paletteFor starts from the
 * style's standard palette, so each call replaces the previous skin rather than layering on it.
 * resolveSheetUrls rewrites the sheet's url() references to absolute files inside the unpack
 * folder.
 */
#include "app/skin.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QPalette>
#include <QRegularExpression>
#include <QStyle>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

#include "core/skin_archive.h"

// baseFont_ is taken here, before any skin is applied, so each apply starts from the program's own
// font instead of the previous skin's.
Skin::Skin(std::string appFolder, QObject* parent)
    : QObject(parent), appFolder_(std::move(appFolder)), baseFont_(QApplication::font()) {}

bool Skin::applySkin(const std::string& archivePath) {
    const skin::UnpackResult unpacked = skin::unpackSkinArchive(archivePath, unpackFolder());
    if (unpacked == skin::UnpackResult::Missing) {
        // The look of an earlier run stays: the unpack folder still holds its skin.
        if (auto previous = skin::readSkinIni(unpackFolder())) apply(*previous);
        return false;
    }
    // Any other result leaves palette, font and sheet untouched.
    if (unpacked != skin::UnpackResult::Unpacked) return false;
    auto data = skin::readSkinIni(unpackFolder());
    if (!data) return false;
    apply(*data);
    return true;
}

QString Skin::resolveSheetUrls(const QString& sheet, const QString& folder) {
    // Group 1 is an optional opening quote, and the backreference demands the same closing one;
    // group 2 is the path, e.g. url('img/a.png') gives img/a.png.
    static const QRegularExpression url(QStringLiteral(R"(url\(\s*(["']?)([^"')]*)\1\s*\))"));
    std::filesystem::path base = std::filesystem::path(folder.toStdString()).lexically_normal();
    if (base.filename().empty()) base = base.parent_path();  // "a/b/" compares as "a/b"
    QString result;
    qsizetype done = 0;
    for (auto it = url.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString target = match.captured(2).trimmed();
        QString resolved;  // empty: the picture is left out
        if (target.startsWith(u':') || target.startsWith(QStringLiteral("qrc:"))) {
            resolved = target;  // the program's own pictures
        } else if (!target.isEmpty() && !target.startsWith(u'/') && !target.contains(u'\\')) {
            // Only a regular file of the skin itself: a path out of the unpack folder, a link or
            // a FIFO (whose reading would never end) is not followed.
            const auto path = (base / target.toStdString()).lexically_normal();
            // Containment is checked by path components. With base /x/temp, img/a.png becomes
            // /x/temp/img/a.png and matches all of base with a component left over. ../etc/p
            // becomes /x/etc/p and stops at etc. A target of . equals base and is refused.
            const auto [inside, rest] =
                std::mismatch(base.begin(), base.end(), path.begin(), path.end());
            // The error_code overload makes a missing or unreadable path fail the regular-file
            // test instead of throwing.
            std::error_code error;
            if (inside == base.end() && rest != path.end() &&
                std::filesystem::symlink_status(path, error).type() ==
                    std::filesystem::file_type::regular)
                resolved = QString::fromStdString(path.string());
        }
        // Text between matches is copied unchanged and every url is rewritten double-quoted, so a
        // refused one becomes an empty quoted url.
        result += sheet.mid(done, match.capturedStart() - done);
        result += QStringLiteral("url(\"") + resolved + QStringLiteral("\")");
        done = match.capturedEnd();
    }
    result += sheet.mid(done);
    return result;
}

namespace {

// Each channel is a weighted average truncated to int, e.g. 255 with 0 at aShare 0.45 gives 114;
// alpha is not mixed, so the result is opaque.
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
            // lighter(150) is half again as bright and darker(200) half as bright, all taken from
            // the skin's button colour as just set.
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
    // Disabled text is 45% of the active text and 55% of its background, read after the skin's
    // colours are set; white text on a black window gives grey 114.
    for (const auto& [text, background] : onBackground)
        palette.setColor(QPalette::Disabled, text,
                         mixed(palette.color(QPalette::Active, text),
                               palette.color(QPalette::Active, background), 0.45));
    // A placeholder halfway between text and base is derived only when the skin changes one of
    // those without naming a placeholder; otherwise the style's or the skin's own stays.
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
        // Program families not already named follow the skin's, so fallbacks remain without
        // duplicates.
        for (const QString& family : baseFont_.families())
            if (!families.contains(family)) families << family;
        font.setFamilies(families);
    }
    // A size of zero or less keeps the base font's size.
    if (data.fontPixelSize > 0) font.setPixelSize(data.fontPixelSize);
    QApplication::setFont(font);

    QString sheet;
    if (!data.styleSheetPath.empty()) {
        QFile file(QString::fromStdString(data.styleSheetPath));
        // Reading stops at kMaxSkinTextBytes; a sheet that cannot be opened leaves sheet empty.
        if (file.open(QIODevice::ReadOnly))
            sheet = resolveSheetUrls(QString::fromUtf8(file.read(skin::kMaxSkinTextBytes)),
                                     QString::fromStdString(unpackFolder()));
    }
    // Set even when empty, so a previous skin's sheet is removed.
    qApp->setStyleSheet(sheet);
    emit skinChanged();
}
