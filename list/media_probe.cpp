/*
 * Turns one path into at most one row of the audio list. A path whose type text is the CUE type
 * goes to the caller's import callback and nowhere else. A type found in the format table is read
 * by that format's reader. A type not in the table is dropped without a message.
 */
#include "list/media_probe.h"

#include "core/length_text.h"
#include "core/path_text.h"

void probeFile(const std::string& path, AudioList& list, Host& host, ReaderSet& readers,
               const CueImport& cueImport) {
    std::string type = pathtext::typeText(path);
    if (type == kCueTypeText) {
        // An empty callback leaves a CUE path with no rows and no message.
        if (cueImport) cueImport(path);
        return;
    }
    const FormatEntry* entry = findFormat(type);
    if (!entry) return;

    StreamInfoReader& reader = readers.reader(entry->format);
    reader.readFile(path);
    // isValid() is checked after readFile(), because the reader is shared per format and keeps
    // whatever it read last.
    if (!reader.isValid()) {
        host.showMessage(MessageKind::Error, Message(MessageId::FileInvalid, {{"file", path}}));
        return;
    }
    AudioListRow row;
    row.fileName = pathtext::fileName(path);
    row.lengthText = lengthText(reader.durationSeconds());
    row.sizeText = sizeText(reader.fileSize(), host.language());
    row.typeText = type;
    row.folder = pathtext::folder(path);
    row.imageIndex = entry->imageIndex;
    list.append(std::move(row));
}
