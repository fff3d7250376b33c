/*
 * Shared pieces of the command-line front end: a host that prints each message as one escaped line
 * on standard error and counts them, an option parser that sorts arguments into flags, valued
 * options and operands and stops at the first error, and a JSON writer that appends "key": value
 * pairs to one string. Every JSON value passes through jsonString or jsonNumber before raw appends
 * it. loadProgramSettings reads settings through a recording host and prints what it collected
 * straight to standard error, so those lines never reach a StderrHost's count.
 */
#include "cli/cli_support.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "core/text_codec.h"

namespace cli {

void StderrHost::showMessage(MessageKind kind, const Message& message) {
    (void)kind;
    // One message a line, even when its text has line breaks; names in it may hold anything.
    std::string line = renderMessage(message, frontEndLanguage());
    // Line breaks become spaces here, before terminalText runs, so they read as gaps rather than
    // as \n escapes; other control characters are still escaped there.
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    std::fprintf(stderr, "%s\n", terminalText(line).c_str());
    // Every kind of message counts, not only errors.
    ++count_;
}

std::optional<std::string> ParsedArgs::value(const std::string& option) const {
    auto it = values.find(option);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

ParsedArgs parseArgs(const CliArgs& args, const std::set<std::string>& flags,
                     const std::set<std::string>& valued) {
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // After "--", or for any argument not starting with "--", the argument is an operand; "-x"
        // and a lone "-" are operands too.
        if (optionsEnded || !arg.starts_with("--")) {
            parsed.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        auto equals = arg.find('=');
        std::string name = arg.substr(0, equals);
        // A flag written as "--name=value" is not taken as a flag: unless the name is also valued
        // it ends as an unknown option, e.g. "--json=1" gives CliUnknownOption with option
        // "--json=1".
        if (flags.count(name) && equals == std::string::npos) {
            parsed.flags.insert(name);
        } else if (valued.count(name)) {
            if (equals != std::string::npos) {
                // A repeated valued option keeps its last value.
                parsed.values[name] = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                // The next argument is taken whatever it looks like: "--out --jobs" sets --out to
                // "--jobs".
                parsed.values[name] = args[++i];
            } else {
                parsed.error = Message(MessageId::CliNeedsValue, {{"option", name}});
                return parsed;
            }
        } else {
            parsed.error = Message(MessageId::CliUnknownOption, {{"option", arg}});
            return parsed;
        }
    }
    return parsed;
}

int usageError(const Message& problem, const Message& usage) {
    const std::string text = renderMessage(problem, frontEndLanguage());
    // An empty problem text prints only the usage.
    if (!text.empty()) std::fprintf(stderr, "quillatone-cli: %s\n", text.c_str());
    std::fputs(renderMessage(usage, frontEndLanguage()).c_str(), stderr);
    return kExitUsage;
}

Message usageText(MessageId usage) {
    return Message(usage, {{"kinds", outputKindNames()}});
}

std::string terminalText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Bytes are read unsigned, so bytes of 0x80 and above, such as those of UTF-8 sequences, pass
    // unchanged; only ASCII controls and DEL are escaped, e.g. ESC (0x1B) becomes "\x1b".
    for (unsigned char c : text) {
        if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // DEL and bytes of 0x80 and above are copied as they are, which is why add
                // converts text that isValidUtf8 rejects before it gets here.
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    out += escape;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string jsonNumber(double value) {
    // NaN and the infinities have no JSON form.
    if (!std::isfinite(value)) return "null";
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

JsonObject& JsonObject::raw(const std::string& key, const std::string& value) {
    // Each member but the first is preceded by ", "; a key added twice appears twice.
    if (!body_.empty()) body_ += ", ";
    body_ += jsonString(key) + ": " + value;
    return *this;
}

JsonObject& JsonObject::add(const std::string& key, std::string_view text) {
    // Texts from files may hold bytes that are not UTF-8; JSON has to be.
    if (!textcodec::isValidUtf8(text)) return raw(key, jsonString(textcodec::fromLatin1(text)));
    return raw(key, jsonString(text));
}

JsonObject& JsonObject::add(const std::string& key, double number) {
    return raw(key, jsonNumber(number));
}

JsonObject& JsonObject::add(const std::string& key, std::int64_t number) {
    return raw(key, std::to_string(number));
}

JsonObject& JsonObject::add(const std::string& key, bool value) {
    return raw(key, value ? "true" : "false");
}

JsonObject& JsonObject::addNull(const std::string& key) {
    return raw(key, "null");
}

JsonObject& JsonObject::add(const std::string& key, const std::vector<std::string>& texts) {
    std::string list;
    for (const auto& t : texts) {
        JsonObject one;
        // Reuses the text overload for its UTF-8 check and escaping; the body is `"": "a"` for
        // "a", and the first ": " sits right after the empty key, so one inside the value cannot
        // mislead the find.
        one.add("", t);
        // The one member's value, after its empty key.
        list += (list.empty() ? "" : ", ") + one.body_.substr(one.body_.find(": ") + 2);
    }
    return raw(key, "[" + list + "]");
}

JsonObject& JsonObject::add(const std::string& key, const std::vector<JsonObject>& objects) {
    std::string list;
    for (const auto& o : objects) list += (list.empty() ? "" : ", ") + o.text();
    return raw(key, "[" + list + "]");
}

std::string absolutePath(const std::string& path) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    // "a/./b/../c" becomes "<working folder>/a/c".
    return ec ? path : absolute.lexically_normal().string();
}

std::filesystem::path executablePath() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without a readable /proc link the bare name is returned, so its parent_path is empty and
    // programFolders gets the relative path "quillatone".
    return ec ? std::filesystem::path("quillatone-cli") : path;
}

AppFolders programFolders() {
    // The desktop program is built and installed beside the CLI under the name "quillatone".
    return AppFolders::forExecutable(executablePath().parent_path() / "quillatone");
}

bool loadProgramSettings(Workspace& workspace,
                         const std::optional<std::filesystem::path>& settingsFile) {
    std::filesystem::path file = settingsFile ? *settingsFile : workspace.folders.settingsFile;
    std::error_code ec;
    // A path that cannot be checked counts as not found, as does an empty one.
    bool found = !file.empty() && std::filesystem::is_regular_file(file, ec);
    // A damaged settings file still lets the command run on defaults: what was wrong is said,
    // but does not count as the command's failure.
    RecordingHost quiet;
    if (found) loadSettings(workspace.settings, file, workspace.folders.defaultOutputFolder, quiet);
    for (const auto& message : quiet.messages)
        std::fprintf(stderr, "quillatone-cli: %s\n",
                     terminalText(renderMessage(message.message, frontEndLanguage())).c_str());
    // Runs even when no file was loaded, so the defaults' code page is then the one set.
    textcodec::setLegacyCodePage(workspace.settings.legacyCodePage);
    // False only when an explicitly given file was not found.
    return found || !settingsFile;
}

}  // namespace cli
