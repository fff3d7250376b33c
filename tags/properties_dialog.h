#pragma once

// The properties dialog: a file's details on the general tab, its tags on the "ID3 标记" tab.
// It is a view of one tag set: showing fills the controls from it, Apply and close put the edits
// back, and Apply then hands the writing to its caller.

#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
struct TagSet;

class Tfrmprop : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmprop(QWidget* parent = nullptr);

    // Fills the controls from `tags` and turns to the general tab. `apply` writes the tag set
    // into the file it was collected from (its messages are the caller's).
    void showTagSet(TagSet& tags, std::function<void()> apply);

    // "应用(&A)": the edits into the tag set and `apply`; the dialog stays open.
    void okbtnClick();
    // "确定(&O)", also Enter: edits into the tag set and `apply`, then the dialog closes.
    void spSkinButton1Click();

    QTabWidget* infopage() const { return infopage_; }
    QWidget* id3panel() const { return id3panel_; }
    QPushButton* okbtn() const { return okbtn_; }

protected:
    // "取消(&C)", also Escape: closes; the edits are dropped.
    void reject() override;

private:
    // The controls into the tag set; true when that changed what it holds.
    bool storeEdits();

    TagSet* tags_ = nullptr;
    std::function<void()> apply_;

    QPushButton* cancelbtn_ = nullptr;
    QTabWidget* infopage_ = nullptr;
    QWidget* id3panel_ = nullptr;
    QLabel* image_ = nullptr;
    QLabel* lname_ = nullptr;
    QLabel* ltype_ = nullptr;
    QLabel* lpath_ = nullptr;
    QLabel* ltime_ = nullptr;
    QLabel* lsize_ = nullptr;
    QLabel* linfo_ = nullptr;
    QLineEdit* etit_ = nullptr;
    QLineEdit* eart_ = nullptr;
    QLineEdit* ealb_ = nullptr;
    QLineEdit* eyea_ = nullptr;
    QComboBox* egen_ = nullptr;
    QPlainTextEdit* ecom_ = nullptr;
    // Shown, not edited: track and disc numbers, album artist, the cover's thumbnail.
    QLabel* ltrack_ = nullptr;
    QLabel* ldisc_ = nullptr;
    QLabel* lalbumartist_ = nullptr;
    QLabel* lcover_ = nullptr;
    QPushButton* okbtn_ = nullptr;
    QPushButton* spSkinButton1_ = nullptr;
};
