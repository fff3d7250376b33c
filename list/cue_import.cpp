#include "list/cue_import.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "core/text_codec.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kFramesPerSecond = 75;

bool contains(std::string_view line, std::string_view what) {
    return line.find(what) != std::string_view::npos;
}

std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A decimal number with leading blanks allowed; -1 when the piece is not one.
std::int64_t decimalPiece(std::string_view piece) {
    std::size_t i = piece.find_first_not_of(' ');
    if (i == std::string_view::npos || piece.size() - i > 12) return -1;
    std::int64_t value = 0;
    for (; i < piece.size(); ++i) {
        if (piece[i] < '0' || piece[i] > '9') return -1;
        value = value * 10 + (piece[i] - '0');
    }
    return value;
}

std::string firstWord(const std::string& line) {
    auto begin = line.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    auto end = line.find_first_of(" \t", begin);
    return line.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// FILE "name" TYPE, or FILE name TYPE for a name without blanks. Sheets written on Windows
// separate folders with backslashes.
std::string fileLineName(const std::string& line) {
    std::string name;
    auto pieces = splitText(line, "\"");
    if (pieces.size() > 1) {
        name = pieces[1];
    } else {
        auto words = splitText(line.substr(line.find("FILE") + 4), " ");
        auto it = std::find_if(words.begin(), words.end(), [](auto& w) { return !w.empty(); });
        if (it != words.end()) name = *it;
    }
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

std::string trackKey(int number) {
    char text[32];
    std::snprintf(text, sizeof text, "TRACK %.2d AUDIO", number);
    return text;
}

// The text between the first pair of quotes of a TITLE line; false for other lines.
bool titleOfLine(const std::string& line, std::string& title) {
    auto pieces = splitText(line, "\"");
    if (pieces.size() < 2 || !contains(pieces[0], "TITLE")) return false;
    title = pieces[1];
    return true;
}

// The playing time of a source by the reader of its type; 0 when no reader takes it.
double sourceDuration(const std::string& source, ReaderSet& readers) {
    const FormatEntry* entry = findFormat(typeTextOf(source));
    if (!entry) return 0;
    StreamInfoReader& reader = readers.reader(entry->format);
    reader.readFile(source);
    return reader.isValid() ? std::max(0.0, reader.durationSeconds()) : 0;
}

struct FileLine {
    std::size_t line;
    std::string source;  // empty when the line names no file
};

}  // namespace

std::vector<std::string> splitText(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    if (separator.empty()) return {std::string(text)};
    for (;;) {
        auto at = text.find(separator);
        if (at == std::string_view::npos) break;
        pieces.emplace_back(text.substr(0, at));
        text.remove_prefix(at + separator.size());
    }
    pieces.emplace_back(text);
    return pieces;
}

std::int64_t minSecToMs(std::string_view text) {
    auto pieces = splitText(text, ":");
    if (pieces.size() < 2) return -1;
    std::int64_t minutes = decimalPiece(pieces[0]), seconds = decimalPiece(pieces[1]);
    if (minutes < 0 || seconds < 0) return -1;
    return (minutes * 60 + seconds) * 1000;
}

std::int64_t cueTimeFrames(std::string_view text) {
    auto pieces = splitText(text, ":");
    if (pieces.size() < 2 || pieces.size() > 3) return -1;
    std::int64_t minutes = decimalPiece(pieces[0]), seconds = decimalPiece(pieces[1]);
    std::int64_t frames = pieces.size() == 3 ? decimalPiece(pieces[2]) : 0;
    if (minutes < 0 || seconds < 0 || frames < 0) return -1;
    return (minutes * 60 + seconds) * kFramesPerSecond + frames;
}

int cueLengthSeconds(std::string_view endText, std::string_view startText) {
    std::int64_t end = cueTimeFrames(endText), start = cueTimeFrames(startText);
    if (end <= 0 || start < 0 || end < start) return 0;
    return static_cast<int>((end - start) / kFramesPerSecond);
}

std::string cueLengthText(double seconds) {
    // Whole milliseconds first, so that 238.9999999 s reads as 239 s.
    double ms = std::isfinite(seconds) && seconds > 0 ? std::round(seconds * 1000) : 0;
    auto whole = static_cast<long long>(std::min(ms, 1e15) / 1000);
    char text[48];
    std::snprintf(text, sizeof text, "%2lld:%.2lld", whole / 60, whole % 60);
    return text;
}

const CueTrack* cueSlotOfRow(const AudioListRow& row) {
    return row.isCueTrack() ? &row.cueTrack : nullptr;
}

std::vector<std::string> readCueLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    std::string text;
    if (bytes.starts_with("\xEF\xBB\xBF"))
        text = textcodec::fromLegacy(std::string_view(bytes).substr(3));
    else if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        text = textcodec::fromUtf16(bytes, true);
    else
        text = textcodec::fromLegacy(bytes);

    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto end = text.find_first_of("\r\n", begin);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(begin, end - begin);
        // Trailing blanks would make the time of an INDEX line an empty last piece.
        line.erase(line.find_last_not_of(" \t") + 1);
        lines.push_back(std::move(line));
        begin = end;
        if (begin < text.size() && text[begin] == '\r') ++begin;
        if (begin < text.size() && text[begin] == '\n') ++begin;
    }
    return lines;
}

void importCue(const std::string& path, CueTrackTable& table, AudioList& list, Host& host,
               ReaderSet& readers) {
    const std::vector<std::string> lines = readCueLines(path);
    const std::string sheetFolder = folderOf(path);
    table.sourceFile.clear();

    // A FILE line is one whose first word is FILE; each track lies in the one before it.
    std::vector<FileLine> files;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (firstWord(lines[i]) != "FILE") continue;
        std::string name = fileLineName(lines[i]);
        if (name.empty())
            files.push_back({i, {}});
        else
            files.push_back({i, name.front() == '/' ? name : sheetFolder + name});
    }
    if (!files.empty()) table.sourceFile = files.front().source;
    for (const auto& file : files) {
        if (typeTextOf(file.source) == "bin") {
            host.showMessage(MessageKind::Information, "抱歉，不支持 bin 文件！");
            return;
        }
    }
    if (files.empty()) files.push_back({0, {}});
    for (const auto& file : files) {
        std::error_code ec;
        if (file.source.empty() || !fs::is_regular_file(file.source, ec)) {
            host.showMessage(MessageKind::Information, file.source + " 不存在！");
            return;
        }
    }

    int t = 0, n = 0, skipped = 0;
    CueTrackEntry firstSkipped;
    std::size_t fileIndex = 0;
    for (std::size_t i = files.front().line; i < lines.size(); ++i) {
        while (fileIndex + 1 < files.size() && files[fileIndex + 1].line <= i) ++fileIndex;
        const std::string& line = lines[i];
        if (t < CueTrackTable::kSlotCount && contains(line, trackKey(t + 1))) {
            // The first TITLE line after it, even past the next TRACK line.
            for (std::size_t j = i + 1; j < lines.size(); ++j) {
                if (titleOfLine(lines[j], table.entries[t].title)) {
                    ++t;
                    break;
                }
            }
        }
        if (contains(line, "INDEX 01")) {
            auto pieces = splitText(line, " ");
            if (pieces.size() >= 2 && cueTimeFrames(pieces.back()) >= 0) {
                if (n < CueTrackTable::kSlotCount) {
                    table.entries[n].startText = pieces.back();
                    table.entries[n].sourceFile = files[fileIndex].source;
                    ++n;
                } else {
                    // The first track left out still ends the last one taken.
                    if (skipped++ == 0) {
                        firstSkipped.startText = pieces.back();
                        firstSkipped.sourceFile = files[fileIndex].source;
                    }
                }
            }
        }
        table.trackCount = n;
    }

    std::map<std::string, double> durations;
    for (int k = 0; k < n; ++k) {
        const CueTrackEntry& entry = table.entries[k];
        CueTrack track;
        track.sourceFile = entry.sourceFile;
        track.startFrames = cueTimeFrames(entry.startText);
        const CueTrackEntry& next = k + 1 < n ? table.entries[k + 1] : firstSkipped;
        if (next.sourceFile == entry.sourceFile) {
            track.endFrames = std::max(track.startFrames, cueTimeFrames(next.startText));
            track.lengthSeconds = double(track.endFrames - track.startFrames) / kFramesPerSecond;
        } else {
            auto known = durations.find(entry.sourceFile);
            if (known == durations.end())
                known =
                    durations.emplace(entry.sourceFile, sourceDuration(entry.sourceFile, readers))
                        .first;
            double start = double(track.startFrames) / kFramesPerSecond;
            track.lengthSeconds = known->second > start ? known->second - start : 0;
        }

        AudioListRow row;
        row.fileName = entry.title;
        row.lengthText = cueLengthText(track.lengthSeconds);
        row.sizeText = "unknown";
        row.typeText = std::string(kCueTypeText);
        row.folder = folderOf(entry.sourceFile);
        row.imageIndex = kCueImageIndex;
        row.cueTrack = std::move(track);
        list.append(std::move(row));
    }

    if (skipped > 0) {
        host.showMessage(MessageKind::Information, path + " 有 " + std::to_string(n + skipped) +
                                                       " 个音轨，只添加了前 " + std::to_string(n) +
                                                       " 个，其余 " + std::to_string(skipped) +
                                                       " 个已跳过！");
    }
}
