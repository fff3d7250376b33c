/*
 * Gives test failures readable message names and implements the id and value checks. Names come
 * from the message catalog through an X-macro and are looked up by the id's numeric value. The
 * PrintTo overloads let gtest print ids and whole messages, and every failing check prints the
 * whole message.
 */
#include "support/message_checks.h"

namespace {

// One string per catalog entry, in catalog order, made from the entry's id token.
constexpr std::string_view kIdNames[] = {
#define QMSG(id, chinese, english) #id,
#include "core/message_catalog.def"
#undef QMSG
};

}  // namespace

std::string_view messageIdName(MessageId id) {
    const auto index = static_cast<std::size_t>(id);
    // An id outside the table prints as "?" rather than reading past it.
    return index < std::size(kIdNames) ? kIdNames[index] : "?";
}

void PrintTo(MessageId id, std::ostream* out) {
    *out << messageIdName(id);
}

void PrintTo(const Message& message, std::ostream* out) {
    *out << messageIdName(message.id) << '{';
    // The separator is empty before the first item and a comma after it, across both loops, giving
    // X{file=/a.mp3, reason=Y{}}: arguments before parts, with parts printed recursively.
    const char* separator = "";
    for (const auto& [name, value] : message.args) {
        *out << separator << name << '=' << value;
        separator = ", ";
    }
    for (const auto& part : message.parts) {
        *out << separator << part.name << '=';
        PrintTo(part.message, out);
        separator = ", ";
    }
    *out << '}';
}

namespace testsupport {

::testing::AssertionResult isMessage(const Message& message, MessageId id, MessageValues values) {
    if (message.id != id)
        return ::testing::AssertionFailure()
               << "expected " << messageIdName(id) << ", got " << ::testing::PrintToString(message);
    for (const auto& [name, expected] : values) {
        const std::string* value = message.value(name);
        // A missing value and a different value fail alike; an empty list passes once the id
        // matches.
        if (!value || *value != expected)
            return ::testing::AssertionFailure() << "expected " << name << '=' << expected
                                                 << ", got " << ::testing::PrintToString(message);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult hasPart(const Message& message, MessageId id, std::string_view name) {
    const Message* part = message.partNamed(name);
    if (!part)
        return ::testing::AssertionFailure()
               << "no part " << name << " in " << ::testing::PrintToString(message);
    // A missing part and a part with another id fail with different texts.
    if (part->id != id)
        return ::testing::AssertionFailure() << "expected " << name << '=' << messageIdName(id)
                                             << " in " << ::testing::PrintToString(message);
    return ::testing::AssertionSuccess();
}

}  // namespace testsupport
