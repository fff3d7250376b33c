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
    if (skin::unpackSkinArchive(archivePath, unpackFolder()) != skin::UnpackResult::Unpacked)
        return false;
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

void Skin::apply(const skin::SkinData& data) {
    QPalette palette = QApplication::style()->standardPalette();
    auto set = [&palette](QPalette::ColorRole role, const std::optional<skin::Rgb>& rgb) {
        if (rgb) palette.setColor(role, QColor::fromRgb(static_cast<QRgb>(*rgb)));
    };
    const skin::SkinColors& c = data.colors;
    set(QPalette::Window, c.window);
    set(QPalette::WindowText, c.windowText);
    set(QPalette::Base, c.base);
    set(QPalette::Text, c.text);
    set(QPalette::Button, c.button);
    set(QPalette::ButtonText, c.buttonText);
    set(QPalette::Highlight, c.highlight);
    set(QPalette::HighlightedText, c.highlightedText);
    QApplication::setPalette(palette);

    QFont font = baseFont_;
    if (!data.fontFamily.empty()) font.setFamily(QString::fromStdString(data.fontFamily));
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
