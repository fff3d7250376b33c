/*
 * Runs the tag command on one file: option values are checked first, then settings are loaded, the
 * file's current tags are read into the workspace's TagSet, the given options overwrite their
 * fields, and applyTagSet writes the result. Every check that needs only the command line runs
 * before the file is touched, and options left out keep the values read from the file. The exit
 * status is kExitOk only when tags were written.
 */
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

// Covers beyond this are refused: FLAC cannot hold a larger picture block.
constexpr std::int64_t kMaxCoverBytes = 16 << 20;

// The further fields of the command line into `edits`; a usage problem, if any.
std::optional<Message> readExtras(const cli::ParsedArgs& parsed, TagEdits& edits) {
    // Values are trimmed before the check and stored trimmed; the message quotes the value as
    // given.
    for (const char* option : {"--track", "--disc"}) {
        auto value = parsed.value(option);
        if (!value) continue;
        const std::string text = textcodec::trim(*value);
        if (!tagedit::isNumberPair(text))
            return Message(MessageId::CliNumberPair, {{"option", option}, {"value", *value}});
        (std::string(option) == "--track" ? edits.track : edits.disc) = text;
    }
    if (auto value = parsed.value("--album-artist")) edits.albumArtist = *value;
    if (auto image = parsed.value("--cover")) {
        TagPicture picture;  // no data: the covers go
        if (!image->empty()) {
            const std::int64_t size = fileio::fileSize(*image);
            std::string bytes;
            // A negative size from fileSize is reported as a missing cover; the size limit is
            // checked before any byte is read.
            if (size < 0) return Message(MessageId::CliNoCover, {{"file", *image}});
            if (size > kMaxCoverBytes)
                return Message(MessageId::CliCoverTooLarge, {{"file", *image}});
            // A failed read and bytes that coverFromBytes does not accept both give the same
            // not-an-image message.
            if (!fileio::readAt(*image, 0, static_cast<std::size_t>(size), bytes) ||
                !tagedit::coverFromBytes(std::move(bytes), picture))
                return Message(MessageId::CliCoverNotImage, {{"file", *image}});
        }
        edits.frontCover = std::move(picture);
    }
    return std::nullopt;
}

}  // namespace

int runTagCommand(const CliArgs& args) {
    const Message usage = cli::usageText(MessageId::CliTagUsage);
    cli::ParsedArgs parsed =
        cli::parseArgs(args, {},
                       {"--title", "--artist", "--album", "--year", "--genre", "--comment",
                        "--settings", "--track", "--disc", "--album-artist", "--cover"});
    if (parsed.error) return cli::usageError(*parsed.error, usage);
    if (parsed.operands.size() != 1) return cli::usageError(MessageId::CliOneFile, usage);
    // Bytes that are not UTF-8 would be lost (WMA) or written raw, making the whole tag
    // unreadable to other programs (APE): such a value is refused before anything is read.
    for (const char* option :
         {"--title", "--artist", "--album", "--year", "--genre", "--comment", "--album-artist"})
        if (auto value = parsed.value(option); value && !textcodec::isValidUtf8(*value))
            return cli::usageError(Message(MessageId::CliNotUtf8, {{"option", option}}), usage);
    TagEdits extras;
    // readExtras runs before the workspace exists, so a bad cover or number pair fails without
    // loading settings.
    if (std::optional<Message> problem = readExtras(parsed, extras))
        return cli::usageError(*problem, usage);

    cli::StderrHost host;
    Workspace ws(host, cli::programFolders());
    if (!cli::loadProgramSettings(ws, parsed.value("--settings")))
        return cli::usageError(
            Message(MessageId::CliNoSettingsFile, {{"file", *parsed.value("--settings")}}), usage);

    const std::string path = cli::absolutePath(parsed.operands[0]);
    const std::string type = pathtext::typeText(path);
    // This test comes before the existence check, so a path typed "cue" is answered with NoCueTags
    // whether or not the file exists.
    if (type == "cue") {
        host.showMessage(MessageKind::Information, MessageId::NoCueTags);
        return cli::kExitMessages;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        host.showMessage(MessageKind::Error,
                         Message(MessageId::FileDoesNotExist, {{"file", path}}));
        return cli::kExitMessages;
    }
    collectTags(ws.tagSources(), path);
    // Any message shown while collecting, not only an error, ends the command before anything is
    // written.
    if (host.messageCount() > 0) return cli::kExitMessages;  // attributes that cannot be read
    TagSet& t = ws.tagSet;
    // When collecting leaves tagPageShown false, there are no tags to edit, and the command
    // reports nothing to save.
    if (!t.tagPageShown) {
        host.showMessage(MessageKind::Error, Message(MessageId::CliNoTagsToSave, {{"file", path}}));
        return cli::kExitMessages;
    }

    const std::pair<const char*, std::string*> fields[] = {
        {"--title", &t.title}, {"--artist", &t.artist}, {"--album", &t.album}, {"--year", &t.year}};
    for (const auto& [option, field] : fields)
        if (auto value = parsed.value(option)) *field = *value;
    if (auto genre = parsed.value("--genre")) t.selectGenre(*genre);
    if (auto comment = parsed.value("--comment")) t.setTypedComment(*comment);
    // The whole extras set is replaced by what readExtras filled; members it did not set keep
    // TagEdits' defaults, not values read from the file.
    t.extras = extras;

    switch (applyTagSet(ws.tagWriters(), path)) {
        case ApplyResult::Written:
            return cli::kExitOk;
        case ApplyResult::Failed:
            return cli::kExitMessages;
        // NothingToWrite leaves the switch and gets the same nothing-to-save error as a file
        // without a tag page.
        case ApplyResult::NothingToWrite:
            break;
    }
    host.showMessage(MessageKind::Error, Message(MessageId::CliNoTagsToSave, {{"file", path}}));
    return cli::kExitMessages;
}
