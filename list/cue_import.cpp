#include "list/cue_import.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "core/text_codec.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kFramesPerSecond = 75;
// Real sheets are a few kB; anything this big is not one.
constexpr std::uintmax_t kMaxCueBytes = 4 << 20;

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
std::string fileLineName(const std::string& line, const std::string& key) {
    std::string name;
    auto pieces = splitText(line, "\"");
    if (pieces.size() > 1) {
        name = pieces[1];
    } else {
        auto words = splitText(line.substr(key.find("FILE") + 4), " ");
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
bool titleOfLine(const std::string& line, const std::string& key, std::string& title) {
    auto quote = line.find('"');
    if (quote == std::string::npos || !contains(std::string_view(key).substr(0, quote), "TITLE"))
        return false;
    auto close = line.find('"', quote + 1);
    title =
        line.substr(quote + 1, close == std::string::npos ? std::string::npos : close - quote - 1);
    return true;
}

// The playing time of a source by the reader of its type; -1 when no reader takes it.
double sourceDuration(const std::string& source, ReaderSet& readers) {
    const FormatEntry* entry = findFormat(typeTextOf(source));
    if (!entry) return -1;
    StreamInfoReader& reader = readers.reader(entry->format);
    reader.readFile(source);
    double seconds = reader.isValid() ? reader.durationSeconds() : -1;
    return std::isfinite(seconds) && seconds > 0 ? seconds : -1;
}

struct FileLine {
    std::size_t line;
    std::string source;  // empty when the line names no file
};

// What follows the first `words` words of a line, without the quotes around it.
std::string valueAfter(const std::string& line, int words) {
    std::size_t at = 0;
    for (int i = 0; i < words; ++i) {
        at = line.find_first_not_of(" \t", at);
        at = at == std::string::npos ? std::string::npos : line.find_first_of(" \t", at);
        if (at == std::string::npos) return {};
    }
    std::string value = textcodec::trim(std::string_view(line).substr(at));
    if (value.size() >= 2 && value.front() == '"') {
        auto close = value.find('"', 1);
        value = value.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    return value;
}

// The tags a sheet gives each of its TRACK lines, in order: the track's TITLE and PERFORMER
// (the sheet's PERFORMER when it has none, which is also the album artist), the sheet's TITLE as
// the album, REM DATE and REM GENRE, the track's number and the number of tracks.
std::vector<TagModel> sheetTrackTags(const std::vector<std::string>& lines,
                                     const std::vector<std::string>& keys) {
    TagModel sheet;
    std::vector<TagModel> tracks;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string word = firstWord(keys[i]);
        TagModel& target = tracks.empty() ? sheet : tracks.back();
        if (word == "TRACK") {
            TagModel& track = tracks.emplace_back();
            track.add(tagkey::kTrackNumber,
                      std::to_string(textcodec::leadingNumber(firstWord(valueAfter(lines[i], 1)))));
        } else if (word == "TITLE") {
            target.set(tracks.empty() ? tagkey::kAlbum : tagkey::kTitle, valueAfter(lines[i], 1));
        } else if (word == "PERFORMER") {
            target.set(tracks.empty() ? tagkey::kAlbumArtist : tagkey::kArtist,
                       valueAfter(lines[i], 1));
        } else if (word == "SONGWRITER") {
            target.set(tagkey::kComposer, valueAfter(lines[i], 1));
        } else if (word == "REM" && firstWord(keys[i].substr(keys[i].find("REM") + 3)) == "DATE") {
            target.set(tagkey::kDate, valueAfter(lines[i], 2));
        } else if (word == "REM" && firstWord(keys[i].substr(keys[i].find("REM") + 3)) == "GENRE") {
            target.set(tagkey::kGenre, valueAfter(lines[i], 2));
        }
    }
    if (!sheet.has(tagkey::kDate) || !sheet.has(tagkey::kGenre)) {
        // A REM line standing after the first TRACK line still speaks for the sheet.
        for (const TagModel& track : tracks) {
            if (!sheet.has(tagkey::kDate)) sheet.set(tagkey::kDate, track.first(tagkey::kDate));
            if (!sheet.has(tagkey::kGenre)) sheet.set(tagkey::kGenre, track.first(tagkey::kGenre));
        }
    }
    const std::string total = std::to_string(tracks.size());
    for (TagModel& track : tracks) {
        if (!track.has(tagkey::kArtist))
            track.set(tagkey::kArtist, sheet.first(tagkey::kAlbumArtist));
        track.set(tagkey::kTrackTotal, total);
        track.fillFrom(sheet);
    }
    return tracks;
}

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
    if (seconds >= 60 || frames >= kFramesPerSecond) return -1;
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

bool readCueLines(const std::string& path, std::vector<std::string>& lines, Host& host) {
    lines.clear();
    // Only regular files: a folder, a FIFO or a device named *.cue would throw, block or never end.
    std::error_code ec;
    auto status = fs::status(path, ec);
    if (ec || !fs::is_regular_file(status)) {
        host.showMessage(MessageKind::Error, Message(MessageId::CueNotReadable, {{"file", path}}));
        return false;
    }
    auto size = fs::file_size(path, ec);
    if (ec || size > kMaxCueBytes) {
        host.showMessage(MessageKind::Error, Message(MessageId::CueTooLarge, {{"file", path}}));
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (!in && !in.eof()) {
        host.showMessage(MessageKind::Error, Message(MessageId::CueNotReadable, {{"file", path}}));
        return false;
    }
    std::string text;
    if (bytes.starts_with("\xEF\xBB\xBF"))
        text = textcodec::fromLegacy(std::string_view(bytes).substr(3));
    else if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        text = textcodec::fromUtf16(bytes, true);
    else
        text = textcodec::fromLegacy(bytes);

    std::size_t begin = 0;
    while (begin < text.size()) {
        auto end = text.find_first_of("\r\n", begin);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + begin, end - begin);
        // Trailing blanks would make the time of an INDEX line an empty last piece.
        auto last = line.find_last_not_of(" \t");
        // Blank lines carry nothing; keeping them would only cost memory.
        if (last != std::string_view::npos) lines.emplace_back(line.substr(0, last + 1));
        begin = end;
        if (begin < text.size() && text[begin] == '\r') ++begin;
        if (begin < text.size() && text[begin] == '\n') ++begin;
    }
    return true;
}

namespace {

// What a sheet says, before anything is checked: its FILE lines, the tracks' titles and starts
// (the first hundred), and the first start past them.
struct CueSheet {
    std::vector<FileLine> files;
    std::vector<CueTrackEntry> tracks;
    std::vector<TagModel> trackTags;  // by TRACK line, from the sheet's own fields
    int skipped = 0;
    CueTrackEntry firstSkipped;
};

CueSheet parseCue(const std::vector<std::string>& lines, const std::string& sheetFolder) {
    CueSheet sheet;
    // Keywords are matched without regard to case ("file", "track" are common); names and
    // titles come from the line as written.
    std::vector<std::string> keys;
    keys.reserve(lines.size());
    for (const auto& line : lines) keys.push_back(textcodec::upperAscii(line));

    // A FILE line is one whose first word is FILE; each track lies in the one before it.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (firstWord(keys[i]) != "FILE") continue;
        std::string name = fileLineName(lines[i], keys[i]);
        if (name.empty())
            sheet.files.push_back({i, {}});
        else
            sheet.files.push_back({i, name.front() == '/' ? name : sheetFolder + name});
    }
    if (sheet.files.empty()) return sheet;

    // The first TITLE line at or after each line, found from the back: one pass for the sheet.
    std::vector<std::size_t> titleAtOrAfter(lines.size() + 1, lines.size());
    for (std::size_t j = lines.size(); j-- > 0;) {
        std::string title;
        titleAtOrAfter[j] = titleOfLine(lines[j], keys[j], title) ? j : titleAtOrAfter[j + 1];
    }

    // Titles and starts are counted apart, as the sheet numbers them; a track whose TRACK line
    // is not recognised has no title.
    std::vector<std::string> titles;
    std::size_t fileIndex = 0;
    const auto& files = sheet.files;
    sheet.trackTags = sheetTrackTags(lines, keys);
    // Which TRACK line (0 the first) each INDEX 01 stands under, for the track's own tags.
    int trackBlock = -1;
    for (std::size_t i = 0; i < files.front().line; ++i)
        if (firstWord(keys[i]) == "TRACK") ++trackBlock;
    for (std::size_t i = files.front().line; i < lines.size(); ++i) {
        while (fileIndex + 1 < files.size() && files[fileIndex + 1].line <= i) ++fileIndex;
        const std::string& key = keys[i];
        if (firstWord(key) == "TRACK") ++trackBlock;
        const int t = static_cast<int>(titles.size());
        if (t < CueTrackTable::kSlotCount && contains(key, trackKey(t + 1))) {
            // The first TITLE line after it, even past the next TRACK line.
            std::size_t j = titleAtOrAfter[i + 1];
            std::string title;
            if (j < lines.size() && titleOfLine(lines[j], keys[j], title))
                titles.push_back(std::move(title));
        }
        if (!contains(key, "INDEX 01")) continue;
        auto pieces = splitText(lines[i], " ");
        if (pieces.size() < 2) continue;
        CueTrackEntry entry{{}, pieces.back(), files[fileIndex].source, trackBlock};
        if (sheet.tracks.size() < static_cast<std::size_t>(CueTrackTable::kSlotCount))
            sheet.tracks.push_back(std::move(entry));
        else if (sheet.skipped++ == 0)
            sheet.firstSkipped = std::move(entry);  // it still ends the last track taken
    }
    for (std::size_t k = 0; k < sheet.tracks.size() && k < titles.size(); ++k)
        sheet.tracks[k].title = titles[k];
    return sheet;
}

// The sheet's sources: no image files, every FILE line with a name, every file there. False
// after one message.
bool validateCueSources(const std::string& path, const CueSheet& sheet, Host& host) {
    for (const auto& file : sheet.files) {
        if (typeTextOf(file.source) == "bin") {
            host.showMessage(MessageKind::Information, MessageId::CueBinUnsupported);
            return false;
        }
    }
    if (sheet.files.empty()) {
        host.showMessage(MessageKind::Information,
                         Message(MessageId::CueNoFileLine, {{"file", path}}));
        return false;
    }
    std::set<std::string> checked;
    for (const auto& file : sheet.files) {
        if (file.source.empty()) {
            host.showMessage(MessageKind::Information,
                             Message(MessageId::CueFileLineNoName, {{"file", path}}));
            return false;
        }
        if (!checked.insert(file.source).second) continue;
        std::error_code ec;
        if (!fs::is_regular_file(file.source, ec)) {
            host.showMessage(MessageKind::Information,
                             Message(MessageId::FileDoesNotExist, {{"file", file.source}}));
            return false;
        }
    }
    return true;
}

// One row per track with a sound time; the others are named in one message.
void buildCueRows(const std::string& path, const CueSheet& sheet, AudioList& list, Host& host,
                  ReaderSet& readers) {
    // Sources are read once each; a source no reader takes has no known length (-1).
    std::map<std::string, double> durations;
    auto durationOf = [&](const std::string& source) {
        auto known = durations.find(source);
        if (known == durations.end())
            known = durations.emplace(source, sourceDuration(source, readers)).first;
        return known->second;
    };

    const auto& tracks = sheet.tracks;
    const int n = static_cast<int>(tracks.size());
    std::vector<int> badTracks;
    for (int k = 0; k < n; ++k) {
        const CueTrackEntry& entry = tracks[static_cast<std::size_t>(k)];
        CueTrack track;
        track.sourceFile = entry.sourceFile;
        if (entry.trackBlock >= 0 && std::size_t(entry.trackBlock) < sheet.trackTags.size())
            track.tags = sheet.trackTags[std::size_t(entry.trackBlock)];
        track.startFrames = cueTimeFrames(entry.startText);
        const double duration = durationOf(entry.sourceFile);
        // Past the end of the source, a start is as wrong as a malformed time.
        const bool startValid =
            track.startFrames >= 0 &&
            (duration < 0 || double(track.startFrames) < duration * kFramesPerSecond);
        // The track ends where the next well-formed start of the same file begins.
        const CueTrackEntry* next = nullptr;
        for (int m = k + 1; m <= n; ++m) {
            if (m == n && sheet.skipped == 0) break;
            const CueTrackEntry& candidate =
                m < n ? tracks[static_cast<std::size_t>(m)] : sheet.firstSkipped;
            if (candidate.sourceFile != entry.sourceFile) break;
            if (cueTimeFrames(candidate.startText) >= 0) {
                next = &candidate;
                break;
            }
        }
        std::int64_t end = next ? cueTimeFrames(next->startText) : -1;
        if (end >= 0 && duration >= 0 && double(end) > duration * kFramesPerSecond) end = -1;
        if (end >= 0) {
            track.endFrames = end;
            track.lengthSeconds = double(end - track.startFrames) / kFramesPerSecond;
        } else {
            double start = double(track.startFrames) / kFramesPerSecond;
            track.lengthSeconds = duration > start ? duration - start : 0;
        }
        if (!startValid || (end >= 0 && end <= track.startFrames) ||
            (end < 0 && duration >= 0 && track.lengthSeconds <= 0)) {
            badTracks.push_back(k + 1);
            continue;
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

    if (!badTracks.empty()) {
        std::optional<Message> numbers;
        for (int number : badTracks) {
            Message one = verbatimMessage(std::to_string(number));
            numbers = numbers
                          ? Message(MessageId::ListJoin).part("first", *numbers).part("next", one)
                          : one;
        }
        host.showMessage(
            MessageKind::Error,
            Message(MessageId::CueBadTrackTimes, {{"file", path}}).part("tracks", *numbers));
    }
    if (sheet.skipped > 0) {
        host.showMessage(
            MessageKind::Information,
            Message(MessageId::CueTracksSkipped, {{"file", path},
                                                  {"total", std::to_string(n + sheet.skipped)},
                                                  {"added", std::to_string(n)},
                                                  {"skipped", std::to_string(sheet.skipped)}}));
    }
}

}  // namespace

void importCue(const std::string& path, CueTrackTable& table, AudioList& list, Host& host,
               ReaderSet& readers) {
    // Nothing of an earlier sheet stays: a track this one does not title has no title.
    table = CueTrackTable{};
    std::vector<std::string> lines;
    if (!readCueLines(path, lines, host)) return;
    CueSheet sheet = parseCue(lines, folderOf(path));
    if (!sheet.files.empty()) table.sourceFile = sheet.files.front().source;
    if (!validateCueSources(path, sheet, host)) return;
    table.trackCount = static_cast<int>(sheet.tracks.size());
    std::copy(sheet.tracks.begin(), sheet.tracks.end(), table.entries.begin());
    buildCueRows(path, sheet, list, host, readers);
}
