#pragma once

// The about box and the program's web and mail links. The addresses are set when the program is
// built; a build without them sends the web links to the help's home page and has no mail link.

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

struct LinkAddresses {
    QString website;
    QString supportMail;  // without "mailto:"
    QString otherProducts;
    QString forum;

    // The addresses this program was built with; empty where none was set.
    static LinkAddresses built();
};

// Tooltips of the link entries that stand in for a missing address.
extern const char* const kNoWebsiteText;
extern const char* const kNoSupportMailText;

// A web address in the desktop's browser, or the help's home page when there is none.
void openAddressOrHelp(QWidget* owner, const QString& address);
void openWebsite(QWidget* owner, const LinkAddresses& links);
// A new mail to support in the desktop's mail program; false, opening nothing, without an address.
bool mailSupport(const LinkAddresses& links);

class Tfrmabout : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmabout(const LinkAddresses& links, QWidget* owner = nullptr);

    QLabel* productName() const { return productName_; }
    QLabel* versionInfo() const { return versionInfo_; }
    QLabel* description() const { return description_; }
    QLabel* webLink() const { return webLink_; }
    QLabel* mailLink() const { return mailLink_; }
    QPushButton* okButton() const { return okButton_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void webLinkClicked();

    LinkAddresses links_;
    QLabel* productName_ = nullptr;
    QLabel* versionInfo_ = nullptr;
    QLabel* description_ = nullptr;
    QLabel* webLink_ = nullptr;
    QLabel* mailLink_ = nullptr;
    QPushButton* okButton_ = nullptr;
};

// Shows the about box modally over `owner` and frees it when it closes.
void showAbout(QWidget* owner, const LinkAddresses& links);
