#pragma once

// What the commands of quillatone-cli share: the host that writes messages to standard error,
// option parsing, JSON output and the program's settings.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "core/host.h"
#include "session/workspace.h"

namespace cli {

// Messages go to standard error, one a line; the count decides the exit status.
class StderrHost : public Host {
public:
    void showMessage(MessageKind kind, const Message& message) override;
    int messageCount() const { return count_; }

private:
    int count_ = 0;
};

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitMessages = 1;
constexpr int kExitUsage = 2;

struct ParsedArgs {
    std::set<std::string> flags;                // options without a value that were given
    std::map<std::string, std::string> values;  // options with a value
    std::vector<std::string> operands;          // everything else, in order
    std::optional<Message> error;               // none when the arguments were understood

    bool has(const std::string& flag) const { return flags.count(flag) != 0; }
    std::optional<std::string> value(const std::string& option) const;
};

// Options start with "--"; "--" alone ends them. `flags` take no value, `valued` take the next
// argument (or "--name=value"). Anything else starting with "--" is an error.
ParsedArgs parseArgs(const CliArgs& args, const std::set<std::string>& flags,
                     const std::set<std::string>& valued = {});

// Prints "quillatone-cli: " + problem (when given) and the usage text to standard error;
// returns kExitUsage.
int usageError(const Message& problem, const Message& usage);
// A usage text whose {kinds} are the output kinds' CLI names.
Message usageText(MessageId usage);

// A name or message as it may go to a terminal: control characters (escape sequences, BEL, DEL,
// TAB, line breaks) written as \t, \n, \r or \xHH, so that a file's text cannot drive the terminal.
std::string terminalText(std::string_view text);

// A JSON string literal of a UTF-8 text.
std::string jsonString(std::string_view text);
// A JSON number: the shortest text that reads back as the same double; null when not finite.
std::string jsonNumber(double value);

// Builds one JSON object, keys in the order they are added.
class JsonObject {
public:
    JsonObject& add(const std::string& key, std::string_view text);
    JsonObject& add(const std::string& key, const char* text) {
        return add(key, std::string_view(text));
    }
    JsonObject& add(const std::string& key, double number);
    JsonObject& add(const std::string& key, std::int64_t number);
    JsonObject& add(const std::string& key, int number) { return add(key, std::int64_t(number)); }
    JsonObject& add(const std::string& key, bool value);
    JsonObject& addNull(const std::string& key);
    JsonObject& add(const std::string& key, const JsonObject& object) {
        return raw(key, object.text());
    }
    // An array of texts, or of objects.
    JsonObject& add(const std::string& key, const std::vector<std::string>& texts);
    JsonObject& add(const std::string& key, const std::vector<JsonObject>& objects);
    std::string text() const { return "{" + body_ + "}"; }

private:
    JsonObject& raw(const std::string& key, const std::string& value);
    std::string body_;
};

// `path` made absolute and normal; unchanged when the working folder cannot be told.
std::string absolutePath(const std::string& path);

// The path of the running executable.
std::filesystem::path executablePath();
// Where the desktop program beside this executable keeps its things (its settings file).
AppFolders programFolders();

// Loads the settings from `settingsFile`, or from the desktop program's settings file when it is
// not given, quietly, and makes their legacy code page the one 8-bit texts are read with.
// A missing program settings file leaves the defaults; a missing `settingsFile` gives false.
bool loadProgramSettings(Workspace& workspace,
                         const std::optional<std::filesystem::path>& settingsFile = {});

}  // namespace cli
