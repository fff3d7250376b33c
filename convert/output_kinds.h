#pragma once

// The output kinds, one self-describing row each: what the menus, the toolbar's drop-down, the
// CLI and the options dialog show for it, the audio it takes, its tag and its writer. Adding a
// target is one row here plus its writer (and its options page).

#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "convert/row_writer.h"
#include "core/messages.h"

struct ConverterSettings;

// The audio a writer takes when it keeps the source's own layout: more channels are mixed
// down to stereo, wider samples narrowed (a float source becomes integer).
struct AcceptedAudio {
    unsigned maxChannels;
    unsigned maxBits;
};

struct OutputKindRow {
    OutputKind kind;
    MessageId caption;                       // the progress window's caption
    MessageId menuCaption;                   // the 动作 menu's entry, with its access key
    MessageId dropDownCaption;               // the toolbar's convert drop-down
    MessageId popupCaption;                  // the list's pop-up "转换为" menu
    bool separatorAfter;                     // a separator line follows the entry in those menus
    const char* extension;                   // with the dot
    const char* name;                        // as the CLI writes it
    const char* settingsSection;             // the settings file's section of the kind's options
    const char* optionsPage;                 // the options dialog's page (its entry in the tree)
    const char* tagFormat;                   // what the output's tags are written as
    std::unique_ptr<RowWriter> (*create)();  // nullptr: no writer in this build
    // Writers whose row job tests the stop flag right after handing on a block, before the
    // progress is reported.
    bool stopsBeforeProgress;
    // Whether the writer takes the source's own channels and sample type; nullptr: 16-bit
    // stereo, unless the quality resampler asks for the source's own anyway.
    bool (*keepsSourceFormat)(const ConverterSettings&) = nullptr;
    // Within what the source's own layout is kept (lossless outputs).
    AcceptedAudio accepts = {2, 16};
};

std::span<const OutputKindRow> outputKinds();
const OutputKindRow& outputKindRow(OutputKind kind);
// "wav", "mp3", ... to the kind; false for other texts.
bool outputKindFromName(const std::string& name, OutputKind& kind);
// The CLI names joined by "|": "wav|mp3|...".
std::string outputKindNames();

// The source's layout as a writer of `row` takes it: channels and width bounded by what the
// row accepts (the channel mask dropped when the channels change).
AudioSpec keptSourceFormat(const AudioSpec& source, const OutputKindRow& row);

// Lossless writers keep the source's layout whatever the other outputs' settings say.
inline bool alwaysSourceFormat(const ConverterSettings&) {
    return true;
}
