/*
 * Holds a two-language text catalog and renders messages by filling {name} placeholders from a
 * message's arguments or, recursively, its named parts. The catalog definition file is included
 * twice: once to fill the table, and once to put a static_assert on each entry so that both texts
 * are non-empty and share their placeholders. The front-end language is a process-wide atomic.
 * languageFromSetting takes it from an explicit setting or else from a locale name.
 */
#include "core/messages.h"

#include <atomic>
#include <cstdlib>

namespace {

struct CatalogEntry {
    std::string_view chinese;
    std::string_view english;
};

// catalogText indexes this table by the MessageId's numeric value.
constexpr CatalogEntry kCatalog[] = {
#define QMSG(id, chinese, english) {chinese, english},
#include "core/message_catalog.def"
#undef QMSG
};
static_assert(std::size(kCatalog) == kMessageCount);

constexpr bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The length of the placeholder name at text[open] == '{', or 0 when no name follows.
constexpr std::size_t placeholderLength(std::string_view text, std::size_t open) {
    std::size_t end = open + 1;
    while (end < text.size() && isNameChar(text[end])) ++end;
    // Example: in "a {n} b" with open at 2, end stops at 4 on '}', so the length is 1. "{}", a '{'
    // at the very end, or "{n b" each give 0.
    if (end == open + 1 || end >= text.size() || text[end] != '}') return 0;
    return end - open - 1;
}

// Whether every placeholder of `from` occurs in `in`.
constexpr bool placeholdersIn(std::string_view from, std::string_view in) {
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (from[i] != '{') continue;
        const std::size_t length = placeholderLength(from, i);
        if (length == 0) continue;
        // Searches for the whole "{name}", braces included, so the bare name appearing elsewhere
        // does not count.
        if (in.find(from.substr(i, length + 2)) == std::string_view::npos) return false;
    }
    return true;
}

constexpr bool validEntry(std::string_view chinese, std::string_view english) {
    return !chinese.empty() && !english.empty() && placeholdersIn(chinese, english) &&
           placeholdersIn(english, chinese);
}

#define QMSG(id, chinese, english)              \
    static_assert(validEntry(chinese, english), \
                  "message " #id ": both texts must be non-empty and use the same {names}");
#include "core/message_catalog.def"
#undef QMSG

// Chinese until setFrontEndLanguage runs. Loads and stores are relaxed because only this one value
// is shared, and no other data is ordered by it.
std::atomic<Language> gFrontEndLanguage{Language::Chinese};

// The language part of a locale name: "zh" of "zh_CN.UTF-8@x".
std::string_view localeLanguage(std::string_view locale) {
    return locale.substr(0, locale.find_first_of("_.@"));
}

void appendRendered(std::string& out, const Message& message, Language language) {
    const std::string_view text = catalogText(message.id, language);
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('{', i);
        if (open == std::string_view::npos) break;
        out.append(text.substr(i, open - i));
        const std::size_t length = placeholderLength(text, open);
        const std::string_view name = text.substr(open + 1, length);
        // A '{' without a name is copied as is, and scanning resumes one character later. An
        // argument wins over a part of the same name. A placeholder with neither stays in the text
        // with its braces.
        if (length == 0) {
            out += '{';
        } else if (const std::string* value = message.value(name)) {
            out += *value;
        } else if (const Message* part = message.partNamed(name)) {
            appendRendered(out, *part, language);
        } else {
            out.append(text.substr(open, length + 2));
        }
        // Skips the whole placeholder, braces included: for "{count}" that is open + 7.
        i = open + (length == 0 ? 1 : length + 2);
    }
    if (i < text.size()) out.append(text.substr(i));
}

}  // namespace

Language languageFromSetting(std::string_view setting, std::string_view localeName) {
    // An explicit setting starting with "zh" or "en" wins. Any other setting, such as "auto",
    // falls back to the locale, where an empty, C or POSIX locale reads as Chinese.
    if (setting.starts_with("zh")) return Language::Chinese;
    if (setting.starts_with("en")) return Language::English;
    const std::string_view language = localeLanguage(localeName);
    if (language.empty() || language == "C" || language == "POSIX" || language == "zh")
        return Language::Chinese;
    return Language::English;
}

Language languageFromEnvironment() {
    // The first set, non-empty variable decides. When none is set, the empty locale name gives
    // Chinese.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return languageFromSetting("auto", value);
    }
    return languageFromSetting("auto", "");
}

void setFrontEndLanguage(Language language) {
    gFrontEndLanguage.store(language, std::memory_order_relaxed);
}

Language frontEndLanguage() {
    return gFrontEndLanguage.load(std::memory_order_relaxed);
}

Message& Message::arg(std::string name, std::string value) & {
    args.emplace_back(std::move(name), std::move(value));
    return *this;
}

Message&& Message::arg(std::string name, std::string value) && {
    // Lets a temporary be chained, as verbatimMessage does, and moved out rather than copied.
    return std::move(arg(std::move(name), std::move(value)));
}

Message& Message::part(std::string name, Message message) & {
    parts.push_back({std::move(name), std::move(message)});
    return *this;
}

Message&& Message::part(std::string name, Message message) && {
    return std::move(part(std::move(name), std::move(message)));
}

const std::string* Message::value(std::string_view name) const {
    for (const auto& [key, value] : args)
        if (key == name) return &value;
    return nullptr;
}

const Message* Message::partNamed(std::string_view name) const {
    for (const auto& p : parts)
        if (p.name == name) return &p.message;
    return nullptr;
}

bool Message::operator==(const Message& other) const {
    return id == other.id && args == other.args && parts == other.parts;
}

std::string_view catalogText(MessageId id, Language language) {
    const auto index = static_cast<std::size_t>(id);
    // An id outside the table renders as empty text instead of reading past it.
    if (index >= std::size(kCatalog)) return {};
    return language == Language::English ? kCatalog[index].english : kCatalog[index].chinese;
}

std::string renderMessage(const Message& message, Language language) {
    std::string out;
    appendRendered(out, message, language);
    return out;
}

std::string renderLines(const std::vector<Message>& messages, Language language) {
    std::string out;
    for (const Message& message : messages) {
        // Newlines go only between messages, none after the last.
        if (!out.empty()) out += '\n';
        appendRendered(out, message, language);
    }
    return out;
}

Message verbatimMessage(std::string text) {
    return Message(MessageId::Verbatim).arg("text", std::move(text));
}

Message countedMessage(MessageId one, MessageId many, long long count) {
    // Only exactly 1 takes the singular id; 0 and negative counts use the plural one.
    return Message(count == 1 ? one : many).arg("count", std::to_string(count));
}
