#pragma once

// The options dialog. Its controls edit the live settings record directly, so the conversion
// sees a change at once; Apply also writes the file, Cancel only closes.

#include <QDialog>
#include <functional>
#include <string>

#include "settings/converter_settings.h"

class Host;
class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;
class QWidget;

extern const char* const kWmaHelpPage;

// What the dialog works on and whom it tells; every callback may be empty.
struct OptionsDialogLinks {
    ConverterSettings* settings = nullptr;
    Host* host = nullptr;
    // The settings file: load fills the record (checking and committing the WMA values), save
    // writes it; both report their own failures and return false.
    std::function<bool()> load;
    std::function<bool()> save;
    // What the WMA encoder offers for a rate and channel count.
    WmaRateQuery wmaRates;
    // Applies the skin archive of that name.
    std::function<void(const std::string& name)> applySkin;
    // Opens a page of the program's help.
    std::function<void(const std::string& page)> openHelp;
    // The main window's output folder panel, after Apply.
    std::function<void(const std::string& folder)> showOutputFolder;
    QWidget* owner = nullptr;  // the dialog opens centred on it
};

class Tfrmoption : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmoption(OptionsDialogLinks links, QWidget* parent = nullptr);
    ~Tfrmoption() override;

    // Reads the file into the record and shows it, running the reactions the controls have
    // (the MP3 mode's control, the WMA lists, the skin). False when the file stopped loading.
    bool loadSettings();

    // The encoder's offers for the WMA page's rate, channels and mode, into the active list:
    // the first entry chosen, or with `keepChosen` the chosen value while it is offered.
    // Offering nothing says so and puts the stored WMA values back (VBR off if need be).
    void refreshWmaRates(bool keepChosen = false);

    // Shows the dialog modally, centred on the owner.
    int showModal();

    // The buttons: Apply shows the folder, commits the WMA values and saves (staying open when
    // saving fails); Cancel commits the WMA values and closes, keeping every change for the run.
    void applyClick();
    void reject() override;

    bool ratesValid() const { return ratesValid_; }
    bool skinApplied() const { return skinApplied_; }
    std::string mainSkinName() const;
    // Shows the page of that tree entry (0: output ... 8: misc).
    void showPage(int page);

private:
    void buildPages();
    QWidget* buildOutputPage();
    QWidget* buildWavPage();
    QWidget* buildMp3Page();
    QWidget* buildWmaPage();
    QWidget* buildOggPage();
    QWidget* buildFlacPage();
    QWidget* buildOpusPage();
    QWidget* buildM4aPage();
    QWidget* buildMiscPage();
    void bindControls();
    void showRecord();
    void showEncodeMode();
    void enableWmaLists();
    void fillWmaList(const std::vector<std::uint32_t>& offered, bool keepRecordValue);
    void showInactiveWmaValue();
    std::vector<std::uint32_t> wmaOffers(bool vbr) const;
    void showVbrOffered();
    void showWmaChoices();
    void noCodec();
    bool fallBackToOfferedWma();
    void commitWma(bool fromApply);
    void chooseFolder();
    void applyChosenSkin();

    OptionsDialogLinks links_;
    ConverterSettings& s_;
    bool ratesValid_ = false;
    bool skinApplied_ = false;
    bool handlingNoCodec_ = false;  // a refresh inside the reaction to an empty offer
    // The WMA encoder values as the settings file holds them (last load or save).
    struct StoredWma {
        int rateIndex = 1, channelsIndex = 1, bitRate = 128000, vbrQuality = 0;
        bool vbr = false;
        static StoredWma from(const ConverterSettings& s);
        void putInto(ConverterSettings& s) const;
    } storedWma_;

    QTreeWidget* tree_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QLabel* modeLabel_ = nullptr;
    QComboBox* wmaBitRates_ = nullptr;
    QComboBox* wmaQualities_ = nullptr;
    QAbstractButton* wmaVbr_ = nullptr;
    QButtonGroup* id3Group_ = nullptr;
};
