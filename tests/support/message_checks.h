#pragma once

// Checks of what the program said: a message's id and the values that matter, not its text,
// so that a reworded sentence or another language leaves the tests alone.

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "core/host.h"
#include "core/messages.h"

// The id's name in the catalog ("FileMissing").
std::string_view messageIdName(MessageId id);

// Failures print a message as its id, values and parts: FileMissing{file=/a.mp3}.
void PrintTo(const Message& message, std::ostream* out);
void PrintTo(MessageId id, std::ostream* out);

namespace testsupport {

using MessageValues = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// `message` has this id and these values (values not named are not compared).
::testing::AssertionResult isMessage(const Message& message, MessageId id,
                                     MessageValues values = {});

// A message shown to the user (a host's record or a dialog answered): its kind as well.
template <class Shown>
::testing::AssertionResult shows(const Shown& shown, MessageKind kind, MessageId id,
                                 MessageValues values = {}) {
    if (shown.kind != kind)
        return ::testing::AssertionFailure()
               << "shown as " << (shown.kind == MessageKind::Error ? "an error" : "information")
               << ": " << ::testing::PrintToString(shown.message);
    return isMessage(shown.message, id, values);
}

// The reason given as part `name` ("reason" by default) has this id.
::testing::AssertionResult hasPart(const Message& message, MessageId id,
                                   std::string_view name = "reason");

}  // namespace testsupport
