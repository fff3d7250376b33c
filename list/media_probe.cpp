#include "list/media_probe.h"

#include "core/length_text.h"

void probeFile(const std::string& path, AudioList& list, Host& host, ReaderSet& readers,
               const CueImport& cueImport) {
    std::string type = typeTextOf(path);
    if (type == kCueTypeText) {
        if (cueImport) cueImport(path);
        return;
    }
    const FormatEntry* entry = findFormat(type);
    if (!entry) return;

    StreamInfoReader& reader = readers.reader(entry->format);
    reader.readFile(path);
    if (!reader.isValid()) {
        host.showMessage(MessageKind::Error, path + " 是无效的！");
        return;
    }
    auto slash = path.find_last_of('/');
    std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    AudioListRow row;
    row.fileName = path.substr(nameStart);
    row.lengthText = lengthText(reader.durationSeconds());
    row.sizeText = sizeText(reader.fileSize());
    row.typeText = type;
    row.folder = path.substr(0, nameStart);
    row.imageIndex = entry->imageIndex;
    list.append(std::move(row));
}
