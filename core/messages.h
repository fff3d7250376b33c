#pragma once

// Messages as data: the core says what happened as an id and named values; the front end
// renders it in its language. The texts live in core/message_catalog.def, Chinese first (the
// source text) and English beside it.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class Language { Chinese, English };

// "zh_CN" and "en" choose; "auto" (or empty, or anything else) follows the locale: Chinese when
// its language is zh or when it names none ("", "C", "POSIX"), English otherwise.
Language languageFromSetting(std::string_view setting, std::string_view localeName);
// The locale of LC_ALL, LC_MESSAGES or LANG (the first that is set and not empty), as "auto".
Language languageFromEnvironment();

// The language the running front end renders in: set once at start by the CLI's or the
// window's main; read only by front-end code and the hosts. A row job returns messages.
void setFrontEndLanguage(Language language);
Language frontEndLanguage();

enum class MessageId : std::uint16_t {
#define QMSG(id, chinese, english) id,
#include "core/message_catalog.def"
#undef QMSG
};

inline constexpr std::size_t kMessageCount = 0
#define QMSG(id, chinese, english) +1
#include "core/message_catalog.def"
#undef QMSG
    ;

struct MessagePart;

// One message: its id and the values of its placeholders. A value can itself be a message
// (a system error inside "cannot write"), rendered in the same language.
struct Message {
    MessageId id{};
    std::vector<std::pair<std::string, std::string>> args;
    std::vector<MessagePart> parts;

    // Defined below, where MessagePart is complete.
    Message();
    Message(MessageId messageId);  // NOLINT: an id alone is a message
    Message(MessageId messageId, std::initializer_list<std::pair<std::string, std::string>> values);

    Message& arg(std::string name, std::string value) &;
    Message&& arg(std::string name, std::string value) &&;
    Message& part(std::string name, Message message) &;
    Message&& part(std::string name, Message message) &&;

    // The value of `name`, or nullptr (a part is not a value).
    const std::string* value(std::string_view name) const;
    // The message given as `name`, or nullptr.
    const Message* partNamed(std::string_view name) const;

    bool operator==(const Message& other) const;
};

struct MessagePart {
    std::string name;
    Message message;
    bool operator==(const MessagePart& other) const = default;
};

inline Message::Message() = default;
inline Message::Message(MessageId messageId) : id(messageId) {}
inline Message::Message(MessageId messageId,
                        std::initializer_list<std::pair<std::string, std::string>> values)
    : id(messageId), args(values) {}

// The format text of `id` (captions without placeholders use it as it is).
std::string_view catalogText(MessageId id, Language language);
// The text with every {name} replaced by its value or its part; an unknown {name} stays.
std::string renderMessage(const Message& message, Language language);
// Messages one a line.
std::string renderLines(const std::vector<Message>& messages, Language language);
// A text that came rendered already (by the front end's own translations): shown as it is.
Message verbatimMessage(std::string text);
// `one` when count is 1, else `many` (English counts; Chinese says both alike), with {count}.
Message countedMessage(MessageId one, MessageId many, long long count);

// A table's entry: a catalog text, or a text that reads the same in every language (a number,
// a format's name).
class Caption {
public:
    constexpr Caption(MessageId id) : id_(id), catalog_(true) {}  // NOLINT
    constexpr Caption(std::string_view fixed) : fixed_(fixed) {}  // NOLINT
    constexpr Caption(const char* fixed) : fixed_(fixed) {}       // NOLINT
    std::string_view text(Language language) const {
        return catalog_ ? catalogText(id_, language) : fixed_;
    }
    constexpr bool isCatalog() const { return catalog_; }
    constexpr MessageId id() const { return id_; }
    constexpr bool operator==(const Caption& other) const {
        return catalog_ == other.catalog_ && (catalog_ ? id_ == other.id_ : fixed_ == other.fixed_);
    }

private:
    MessageId id_{};
    std::string_view fixed_;
    bool catalog_ = false;
};
