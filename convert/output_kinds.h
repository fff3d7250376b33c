#pragma once

// The output kinds, one row each: adding a target is one row here plus its writer.

#include <memory>
#include <span>
#include <string>

#include "convert/row_writer.h"

struct ConverterSettings;

struct OutputKindRow {
    OutputKind kind;
    const char* caption;                     // the progress window's caption
    const char* extension;                   // with the dot
    const char* name;                        // as the CLI writes it
    std::unique_ptr<RowWriter> (*create)();  // nullptr: no writer in this build
    // Writers whose row job tests the stop flag right after handing on a block, before the
    // progress is reported.
    bool stopsBeforeProgress;
    // Whether the writer takes the source's own channels and sample type; nullptr: 16-bit
    // stereo, unless the quality resampler asks for the source's own anyway.
    bool (*keepsSourceFormat)(const ConverterSettings&) = nullptr;
};

std::span<const OutputKindRow> outputKinds();
const OutputKindRow& outputKindRow(OutputKind kind);
// "wav", "mp3", ... to the kind; false for other texts.
bool outputKindFromName(const std::string& name, OutputKind& kind);
