#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "core/file_rewrite.h"
#include "core/path_text.h"
#include "core/text_codec.h"
#include "tags/collect_tags.h"
#include "tags/tag_apply.h"
#include "tags/tag_edits.h"

namespace {

const char kUsage[] =
    "Usage: quillatone-cli tag [--title T] [--artist A] [--album A] [--year Y] [--genre G]\n"
    "                          [--comment C] [--track N[/M]] [--disc N[/M]] [--album-artist A]\n"
    "                          [--cover IMAGE] [--settings FILE] FILE\n"
    "Writes the fields given into FILE's tag, as the properties dialog's Apply does: the tag the\n"
    "file has (ID3v1 or ID3v2, APE, Vorbis comments, WMA attributes, RIFF INFO, MP4; MP3 and AAC\n"
    "files without tags get ID3v2, WavPack and Musepack files an APE tag). Fields not given keep\n"
    "their values; an empty value empties the field. GENRE is a name of the genre list or any\n"
    "text. IMAGE, a JPEG or PNG file, becomes the front cover; --cover \"\" removes it. Exit\n"
    "status 0 when the file was written, 1 when it was not (the message says why), 2 for a usage\n"
    "error (values must be UTF-8 text, numbers digits, covers JPEG or PNG).\n";

// Covers beyond this are refused: FLAC cannot hold a larger picture block.
constexpr std::int64_t kMaxCoverBytes = 16 << 20;

// The further fields of the command line into `edits`; a usage problem as text.
std::string readExtras(const cli::ParsedArgs& parsed, TagEdits& edits) {
    for (const char* option : {"--track", "--disc"}) {
        auto value = parsed.value(option);
        if (!value) continue;
        const std::string text = textcodec::trim(*value);
        if (!tagedit::isNumberPair(text))
            return std::string(option) + " takes a number or NUMBER/TOTAL, not \"" + *value + "\"";
        (std::string(option) == "--track" ? edits.track : edits.disc) = text;
    }
    if (auto value = parsed.value("--album-artist")) edits.albumArtist = *value;
    if (auto image = parsed.value("--cover")) {
        TagPicture picture;  // no data: the covers go
        if (!image->empty()) {
            const std::int64_t size = fileio::fileSize(*image);
            std::string bytes;
            if (size < 0) return "no cover image " + *image;
            if (size > kMaxCoverBytes) return "cover image " + *image + " is over 16 MB";
            if (!fileio::readAt(*image, 0, static_cast<std::size_t>(size), bytes) ||
                !tagedit::coverFromBytes(std::move(bytes), picture))
                return "cover image " + *image + " is not a JPEG or PNG image";
        }
        edits.frontCover = std::move(picture);
    }
    return {};
}

}  // namespace

int runTagCommand(const CliArgs& args) {
    cli::ParsedArgs parsed =
        cli::parseArgs(args, {},
                       {"--title", "--artist", "--album", "--year", "--genre", "--comment",
                        "--settings", "--track", "--disc", "--album-artist", "--cover"});
    if (!parsed.error.empty()) return cli::usageError(parsed.error, kUsage);
    if (parsed.operands.size() != 1) return cli::usageError("give exactly one FILE", kUsage);
    // Bytes that are not UTF-8 would be lost (WMA) or written raw, making the whole tag
    // unreadable to other programs (APE): such a value is refused before anything is read.
    for (const char* option :
         {"--title", "--artist", "--album", "--year", "--genre", "--comment", "--album-artist"})
        if (auto value = parsed.value(option); value && !textcodec::isValidUtf8(*value))
            return cli::usageError(std::string(option) + " is not valid UTF-8 text", kUsage);
    TagEdits extras;
    if (std::string problem = readExtras(parsed, extras); !problem.empty())
        return cli::usageError(problem, kUsage);

    cli::StderrHost host;
    Workspace ws(host, cli::programFolders());
    if (!cli::loadProgramSettings(ws, parsed.value("--settings")))
        return cli::usageError("no settings file " + *parsed.value("--settings"), kUsage);

    const std::string path = cli::absolutePath(parsed.operands[0]);
    const std::string type = pathtext::typeText(path);
    if (type == "cue") {
        host.showMessage(MessageKind::Information, kNoCueTagsText);
        return cli::kExitMessages;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        host.showMessage(MessageKind::Error, path + " 不存在！");
        return cli::kExitMessages;
    }
    collectTags(ws.tagSources(), path);
    if (host.messageCount() > 0) return cli::kExitMessages;  // attributes that cannot be read
    TagSet& t = ws.tagSet;
    if (!t.tagPageShown) {
        host.showMessage(MessageKind::Error, "没有可保存的标记: " + path);
        return cli::kExitMessages;
    }

    const std::pair<const char*, std::string*> fields[] = {
        {"--title", &t.title}, {"--artist", &t.artist}, {"--album", &t.album}, {"--year", &t.year}};
    for (const auto& [option, field] : fields)
        if (auto value = parsed.value(option)) *field = *value;
    if (auto genre = parsed.value("--genre")) t.selectGenre(*genre);
    if (auto comment = parsed.value("--comment")) t.setTypedComment(*comment);
    t.extras = extras;

    switch (applyTagSet(ws.tagWriters(), path)) {
        case ApplyResult::Written:
            return cli::kExitOk;
        case ApplyResult::Failed:
            return cli::kExitMessages;
        case ApplyResult::NothingToWrite:
            break;
    }
    host.showMessage(MessageKind::Error, "没有可保存的标记: " + path);
    return cli::kExitMessages;
}
