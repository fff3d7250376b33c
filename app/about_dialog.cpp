/*
 * Builds and runs the program's about box, and provides the free functions that open its web and
 * support-mail links. LinkAddresses::built supplies the addresses compiled into the program.
 * Tfrmabout copies them and, for each address, shows either a clickable link or a fallback: the
 * help's home page for a missing website, or a disabled placeholder for a missing mail address.
 * Clicks reach the desktop through dialogs::openExternal, so a test answerer set there catches
 * them too. showAbout runs the box modally on the stack, and showEvent centres it over its owner's
 * window.
 */
#include "app/about_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/dialogs.h"
#include "app/help_window.h"
#include "quillatone_addresses.h"
#include "quillatone_version.h"

// These are only marked for translation under the dialog's context; the constructor passes them
// through tr() when it sets the tooltips.
const char* const kNoWebsiteText =
    QT_TRANSLATE_NOOP("Tfrmabout", "此版本没有设置网址，打开帮助首页");
const char* const kNoSupportMailText = QT_TRANSLATE_NOOP("Tfrmabout", "此版本没有设置支持邮件地址");

namespace {

const QSize kAboutSize(419, 203);

// Both parts are HTML-escaped because the labels use rich text, so an address containing "&" or
// "<" shows as written instead of breaking the markup.
QString linkText(const QString& target, const QString& shown) {
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(target.toHtmlEscaped(), shown.toHtmlEscaped());
}

QLabel* linkLabel(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The label does not hand links to the system itself; linkActivated goes to the dialog's own
    // handlers, which choose between the desktop and the help window.
    label->setOpenExternalLinks(false);
    return label;
}

}  // namespace

LinkAddresses LinkAddresses::built() {
    return {QStringLiteral(QUILLATONE_WEBSITE_URL), QStringLiteral(QUILLATONE_SUPPORT_MAIL),
            QStringLiteral(QUILLATONE_OTHER_PRODUCTS_URL), QStringLiteral(QUILLATONE_FORUM_URL)};
}

// An empty address means the build set none, so the help window opens instead of an empty target
// going to the desktop.
void openAddressOrHelp(QWidget* owner, const QString& address) {
    if (address.isEmpty()) {
        showHelp(owner);
        return;
    }
    dialogs::openExternal(address);
}

void openWebsite(QWidget* owner, const LinkAddresses& links) {
    openAddressOrHelp(owner, links.website);
}

// Returns whatever openExternal reports, so false also covers a desktop that did not take the
// mailto address.
bool mailSupport(const LinkAddresses& links) {
    if (links.supportMail.isEmpty()) return false;
    return dialogs::openExternal(QStringLiteral("mailto:") + links.supportMail);
}

Tfrmabout::Tfrmabout(const LinkAddresses& links, QWidget* owner) : QDialog(owner), links_(links) {
    setObjectName(QStringLiteral("frmabout"));
    setWindowTitle(tr("关于 Quillatone"));
    // The user cannot resize the box; the layout below fills this fixed 419 by 203 area.
    setFixedSize(kAboutSize);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(QIcon(QStringLiteral(":/icons/quillatone.svg")).pixmap(64, 64));
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    productName_ = new QLabel(QStringLiteral("Quillatone"), this);
    productName_->setObjectName(QStringLiteral("productname"));
    QFont nameFont = productName_->font();
    nameFont.setFamily(QStringLiteral("Tahoma"));
    nameFont.setPixelSize(16);
    nameFont.setBold(true);
    productName_->setFont(nameFont);
    versionInfo_ = new QLabel(tr("版本: %1").arg(QStringLiteral(QUILLATONE_VERSION)), this);
    versionInfo_->setObjectName(QStringLiteral("versioninfo"));
    description_ = new QLabel(tr("转换流行的音频格式，包括 WAV,MP3,WMA,OGG,APE..."), this);
    description_->setObjectName(QStringLiteral("description"));
    description_->setWordWrap(true);

    webLink_ = linkLabel(QStringLiteral("weblink"), this);
    if (links_.website.isEmpty()) {
        // The help:index target is never opened as an address: webLinkClicked ignores the link
        // text and looks only at whether links_.website is empty.
        webLink_->setText(linkText(QStringLiteral("help:index"), tr("帮助首页")));
        webLink_->setToolTip(tr(kNoWebsiteText));
    } else {
        webLink_->setText(linkText(links_.website, links_.website));
    }
    connect(webLink_, &QLabel::linkActivated, this, &Tfrmabout::webLinkClicked);
    mailLink_ = linkLabel(QStringLiteral("maillink"), this);
    if (links_.supportMail.isEmpty()) {
        mailLink_->setText(tr("未设置"));
        // Without an address the label gets no connection and is disabled, so it shows as greyed
        // plain text.
        mailLink_->setEnabled(false);
        mailLink_->setToolTip(tr(kNoSupportMailText));
    } else {
        mailLink_->setText(
            linkText(QStringLiteral("mailto:") + links_.supportMail, links_.supportMail));
        // The lambda ignores the activated link text and mails to links_.supportMail.
        connect(mailLink_, &QLabel::linkActivated, this, [this] { mailSupport(links_); });
    }

    auto* addresses = new QGridLayout;
    addresses->setHorizontalSpacing(8);
    addresses->addWidget(new QLabel(tr("网站:"), this), 0, 0);
    addresses->addWidget(webLink_, 0, 1);
    addresses->addWidget(new QLabel(tr("支持:"), this), 1, 0);
    addresses->addWidget(mailLink_, 1, 1);
    addresses->setColumnStretch(1, 1);

    okButton_ = new QPushButton(tr("确定"), this);
    okButton_->setObjectName(QStringLiteral("okbtn"));
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);

    auto* text = new QVBoxLayout;
    text->addWidget(productName_);
    text->addWidget(versionInfo_);
    text->addWidget(description_);
    text->addSpacing(6);
    text->addLayout(addresses);
    text->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addSpacing(8);
    top->addLayout(text, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(okButton_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);
}

void Tfrmabout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimised window;
    // only the program's own show moves the box, so a box the user dragged stays where it is.
    if (event->spontaneous()) return;
    // Centres the box on the owner's top-level frame: with that frame centred at (500, 400),
    // rect().center() of the 419 by 203 box is (209, 101), so the box moves to (291, 299).
    if (QWidget* owner = parentWidget())
        move(owner->window()->frameGeometry().center() - rect().center());
}

void Tfrmabout::webLinkClicked() {
    if (!links_.website.isEmpty()) {
        dialogs::openExternal(links_.website);
        return;
    }
    // The help window would sit behind this modal box.
    QWidget* owner = parentWidget();
    // The owner is read before accept(), which hides the box, so the help still opens over the
    // dialog's own owner.
    accept();
    showHelp(owner);
}

void showAbout(QWidget* owner, const LinkAddresses& links) {
    // A stack object: exec() blocks until the box closes, and the destructor then frees it along
    // with its child widgets.
    Tfrmabout about(links, owner);
    about.exec();
}
