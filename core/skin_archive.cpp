/*
 * Unpacks a skin zip and reads its skin.ini. unpackSkinArchive first checks every entry (name,
 * link flag, declared sizes) and only then extracts. extractInto fills a sibling folder ending in
 * ".new" and recounts the real bytes as it writes. After a complete extraction the current folder
 * is renamed to ".old", the new one takes its place, and the old one is removed. readSkinIni reads
 * the ini line by line, tracks the section, and hands each key and value to setValue, which fills
 * SkinData and ignores what it does not know.
 */
#include "core/skin_archive.h"

#include <zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace skin {

namespace {

// zip_discard closes the archive without writing changes back, which suits an archive opened
// read-only.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// An entry name is safe when it stays inside the folder: relative, no "..", no drive letter.
bool isSafeEntryName(const std::string& name) {
    // A leading separator marks an absolute name, and a ':' as second character marks a drive
    // letter such as "C:x".
    if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;
    std::size_t start = 0;
    // Each piece between separators is checked, including a final empty one when start equals the
    // size; only a piece of exactly ".." is refused, so "..a" passes.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    // A name holding a NUL byte is refused too.
    return name.find('\0') == std::string::npos;
}

bool isLinkEntry(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // If the attributes cannot be read, or the entry was made on a system other than Unix, it
    // counts as not a link.
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) return false;
    if (opsys != ZIP_OPSYS_UNIX) return false;
    // For Unix-made entries the upper 16 bits of the external attributes hold the file mode, which
    // S_ISLNK tests.
    return S_ISLNK(static_cast<mode_t>(attributes >> 16));
}

fs::path withoutTrailingSeparator(const std::string& folder) {
    fs::path path(folder);
    // A folder given as "skins/a/" has no file name, so its parent "skins/a" is used and ".new" or
    // ".old" is added to the name rather than after the slash.
    if (!path.has_filename()) path = path.parent_path();
    return path;
}

struct Entry {
    zip_uint64_t index;
    std::string name;
    zip_uint64_t size;
    bool isFolder;
};

UnpackResult extractInto(zip_t* archive, const std::vector<Entry>& entries,
                         const fs::path& target) {
    std::error_code error;
    std::uint64_t total = 0;
    std::vector<char> buffer(64 * 1024);
    for (const Entry& entry : entries) {
        // relative_path strips any root from the entry name before it is joined to the target.
        fs::path out = target / fs::path(entry.name).relative_path();
        if (entry.isFolder) {
            fs::create_directories(out, error);
            if (error) return UnpackResult::WriteFailed;
            continue;
        }
        // A file's parent folders are created even when the archive has no folder entry for them.
        fs::create_directories(out.parent_path(), error);
        if (error) return UnpackResult::WriteFailed;
        std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, entry.index, 0));
        // An entry that cannot be opened counts as damage, not as a write failure.
        if (!file) return UnpackResult::Damaged;
        std::ofstream stream(out, std::ios::binary | std::ios::trunc);
        if (!stream) return UnpackResult::WriteFailed;
        std::uint64_t written = 0;
        for (;;) {
            zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
            if (got < 0) return UnpackResult::Damaged;
            if (got == 0) break;
            // written counts bytes for this entry and total for the whole archive; both limits are
            // checked before the chunk is written.
            written += static_cast<std::uint64_t>(got);
            total += static_cast<std::uint64_t>(got);
            // The declared sizes were checked; data beyond them means the header lied.
            if (written > entry.size || total > kMaxUnpackedBytes) return UnpackResult::Refused;
            stream.write(buffer.data(), got);
            if (!stream) return UnpackResult::WriteFailed;
        }
        // Closing flushes the stream, and the check that follows catches a failure during that
        // flush.
        stream.close();
        if (!stream) return UnpackResult::WriteFailed;
    }
    return UnpackResult::Unpacked;
}

}  // namespace

UnpackResult unpackSkinArchive(const std::string& zipPath, const std::string& unpackFolder) {
    std::error_code error;
    // A missing path, a folder, or a failed status check all count as Missing.
    if (!fs::is_regular_file(zipPath, error)) return UnpackResult::Missing;
    int openError = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(zipPath.c_str(), ZIP_RDONLY, &openError));
    if (!archive) return UnpackResult::Damaged;

    zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0) return UnpackResult::Damaged;
    // An archive with more than kMaxEntries entries is refused before any entry is examined.
    if (count > kMaxEntries) return UnpackResult::Refused;

    // Check every entry before anything is written.
    std::vector<Entry> entries;
    std::uint64_t declared = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        // An entry without a known name or size counts as damaged, since the checks below need
        // both.
        if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) ||
            !(stat.valid & ZIP_STAT_SIZE))
            return UnpackResult::Damaged;
        std::string name = stat.name;
        if (!isSafeEntryName(name) || isLinkEntry(archive.get(), index))
            return UnpackResult::Refused;
        // declared sums the sizes the headers claim; e.g. two 40 MiB entries each pass alone, but
        // together exceed 64 MiB and are refused.
        declared += stat.size;
        if (stat.size > kMaxUnpackedBytes || declared > kMaxUnpackedBytes)
            return UnpackResult::Refused;
        // A name ending in a separator is a folder entry; the name is not empty here, because
        // isSafeEntryName refused empty names.
        bool isFolder = name.back() == '/' || name.back() == '\\';
        entries.push_back({index, std::move(name), stat.size, isFolder});
    }

    fs::path folder = withoutTrailingSeparator(unpackFolder);
    fs::path staging = folder;
    staging += ".new";
    // Leftovers of an earlier ".new" are removed first; the error of that removal is overwritten
    // by create_directories, whose result decides.
    fs::remove_all(staging, error);
    fs::create_directories(staging, error);
    if (error) return UnpackResult::WriteFailed;

    UnpackResult result = extractInto(archive.get(), entries, staging);
    if (result != UnpackResult::Unpacked) {
        // On any failure the half-written staging folder is removed, and the live folder is left
        // as it was.
        fs::remove_all(staging, error);
        return result;
    }
    // Swap the new skin in; the old one's files go with the old folder.
    fs::path old = folder;
    old += ".old";
    fs::remove_all(old, error);
    // symlink_status does not follow links, so a link standing at the folder's place is also moved
    // aside.
    if (fs::exists(fs::symlink_status(folder, error))) {
        fs::rename(folder, old, error);
        if (error) {
            fs::remove_all(staging, error);
            return UnpackResult::WriteFailed;
        }
    }
    fs::rename(staging, folder, error);
    if (error) {
        std::error_code ignored;
        // If the new folder cannot take its place, the old one is moved back; these errors are
        // ignored because the result is already a failure.
        fs::rename(old, folder, ignored);
        fs::remove_all(staging, ignored);
        return UnpackResult::WriteFailed;
    }
    // A failure to remove the old folder does not change the result.
    fs::remove_all(old, error);
    return UnpackResult::Unpacked;
}

std::optional<Rgb> parseSkinColor(const std::string& text) {
    std::string digits = text;
    if (!digits.empty() && digits.front() == '#') digits.erase(0, 1);
    // An optional '#' is dropped, then exactly six hex digits are required; e.g. "#1a2B3c" gives
    // 0x1A2B3C.
    if (digits.size() != 6 || !std::all_of(digits.begin(), digits.end(),
                                           [](unsigned char c) { return std::isxdigit(c) != 0; }))
        return std::nullopt;
    return static_cast<Rgb>(std::stoul(digits, nullptr, 16));
}

namespace {

std::string trim(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

void setValue(SkinData& data, const fs::path& folder, const std::string& section,
              const std::string& key, const std::string& value) {
    if (section == "colors") {
        SkinColors& c = data.colors;
        // Keys arrive lowered by readSkinIni, so they match these lower-case names; a value that
        // is not a colour leaves its slot as it was.
        const std::pair<const char*, std::optional<Rgb>*> slots[] = {
            {"window", &c.window},
            {"windowtext", &c.windowText},
            {"base", &c.base},
            {"alternatebase", &c.alternateBase},
            {"text", &c.text},
            {"button", &c.button},
            {"buttontext", &c.buttonText},
            {"highlight", &c.highlight},
            {"highlightedtext", &c.highlightedText},
            {"tooltipbase", &c.toolTipBase},
            {"tooltiptext", &c.toolTipText},
            {"link", &c.link},
            {"placeholdertext", &c.placeholderText},
        };
        for (const auto& [name, slot] : slots)
            if (key == name)
                if (auto color = parseSkinColor(value)) *slot = color;
    } else if (section == "font") {
        if (key == "family") {
            // "A, B, C": the first one installed wins, the rest cover missing glyphs.
            data.fontFamilies.clear();
            std::size_t start = 0;
            // start <= size lets a trailing empty piece be seen; empty names are skipped, e.g. "A,
            // ,B" gives A and B, and each family key replaces the whole list.
            while (start <= value.size()) {
                std::size_t comma = value.find(',', start);
                if (comma == std::string::npos) comma = value.size();
                std::string family = trim(value.substr(start, comma - start));
                if (!family.empty()) data.fontFamilies.push_back(family);
                if (data.fontFamilies.size() == kMaxFontFamilies) break;
                start = comma + 1;
            }
        } else if (key == "pixelsize") {
            int size = 0;
            // Allowing at most three digits keeps stoi from throwing; a value outside 6..72, or
            // one that is not a number, leaves the earlier size.
            if (!value.empty() && value.size() <= 3 &&
                std::all_of(value.begin(), value.end(),
                            [](unsigned char ch) { return std::isdigit(ch) != 0; }))
                size = std::stoi(value);
            if (size >= 6 && size <= 72) data.fontPixelSize = size;
        }
    } else if (section == "style" && key == "sheet") {
        // Only a file of the skin itself: no folders, no way out.
        if (value.empty() || value.find_first_of("/\\:") != std::string::npos || value == "." ||
            value == "..")
            return;
        std::error_code error;
        fs::path sheet = folder / value;
        // symlink_status does not follow links, so only a regular file itself is taken, never a
        // link to one.
        if (fs::symlink_status(sheet, error).type() == fs::file_type::regular)
            data.styleSheetPath = sheet.string();
    }
}

}  // namespace

std::optional<SkinData> readSkinIni(const std::string& folder) {
    fs::path base(folder);
    // Only a regular file of sane size: a FIFO would never end, a huge file would cost every start.
    std::error_code error;
    // A link named skin.ini fails this check too, because its own status is read rather than its
    // target's.
    if (fs::symlink_status(base / "skin.ini", error).type() != fs::file_type::regular)
        return std::nullopt;
    const auto size = fs::file_size(base / "skin.ini", error);
    // A failed size query or a file over kMaxSkinTextBytes yields nothing, just as a missing file
    // does.
    if (error || size > static_cast<std::uintmax_t>(kMaxSkinTextBytes)) return std::nullopt;
    std::ifstream stream(base / "skin.ini", std::ios::binary);
    if (!stream) return std::nullopt;
    SkinData data;
    std::string section;
    std::string line;
    bool first = true;
    while (std::getline(stream, line)) {
        // A UTF-8 byte order mark at the start of the first line is dropped, so the first section
        // or key still matches.
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        first = false;
        line = trim(line);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            std::size_t close = line.find(']');
            // A header without ']' sets an empty section, so its keys match no known section until
            // the next header; keys before any header match none either.
            section =
                close == std::string::npos ? std::string() : lower(trim(line.substr(1, close - 1)));
            continue;
        }
        std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        // Keys are trimmed and lowered, values only trimmed; a later line with the same key
        // overwrites the earlier value.
        setValue(data, base, section, lower(trim(line.substr(0, equals))),
                 trim(line.substr(equals + 1)));
    }
    return data;
}

}  // namespace skin
