#pragma once

// What the media probe and the other callers need from every stream-info reader: read a file's
// headers (never its audio), then tell whether it is usable, how long it plays and how big it is.

#include <cstdint>
#include <filesystem>

#include "core/messages.h"

// How long a header says the audio plays. An exact promise counts samples or frames (decoding
// must deliver it to the last frame); an estimate comes from the bit rate and the file's size.
struct LengthPromise {
    double seconds = 0;
    bool exact = true;
    // The file ends before its stream does (an Ogg stream whose last page is not marked as its
    // end): what it holds decodes, but the rest is lost.
    bool endMissing = false;
};

class StreamInfoReader {
public:
    virtual ~StreamInfoReader() = default;

    // Reads the headers of `path`, forgetting the previous file. False when the file could not
    // be read at all; whether it is a usable file of the format is told by isValid().
    virtual bool readFile(const std::filesystem::path& path) = 0;
    virtual bool isValid() const = 0;
    virtual double durationSeconds() const = 0;
    virtual std::uint64_t fileSize() const = 0;
    // What the header promises, which a file cut short no longer holds.
    virtual LengthPromise promisedLength() const { return {durationSeconds(), true}; }
};
