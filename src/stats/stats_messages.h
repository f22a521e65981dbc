// typvue-stats' messages to people, in one table: one row a message, each a line of its own
// on standard error. `{name}` stands for a file's name as quotedName shows it, `{reason}` for
// the system's words for an error.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace typvue {

enum class Message {
    cannotOpen,
    cannotWrite,
    cannotWriteOutput,
    isTheLogItself,
    outOfMemory,
    logFailed,
};

struct MessageRow {
    Message message;
    std::string_view text;
};

inline constexpr std::array<MessageRow, 6> messageTable{{
    {Message::cannotOpen, "typvue-stats: cannot open {name}: {reason}\n"},
    {Message::cannotWrite, "typvue-stats: cannot write {name}{reason}\n"},
    {Message::cannotWriteOutput, "typvue-stats: cannot write the output\n"},
    {Message::isTheLogItself, "typvue-stats: {name} is the log itself; nothing written\n"},
    {Message::outOfMemory, "typvue-stats: out of memory\n"},
    // A study's worker met a failure in one log: that log's line, and the run goes on.
    {Message::logFailed, "typvue-stats: {name} could not be analysed: {reason}\n"},
}};

constexpr std::string_view messageTemplate(Message message) {
    const auto* row = std::find_if(messageTable.begin(), messageTable.end(),
                                   [&](const MessageRow& candidate) { return candidate.message == message; });
    return row != messageTable.end() ? row->text : std::string_view();
}

// The message with its name and reason put in. `name` is already quoted.
inline std::string messageText(Message message, std::string_view name = {}, std::string_view reason = {}) {
    const std::string_view text = messageTemplate(message);
    std::string said;
    said.reserve(text.size() + name.size() + reason.size());
    for (std::size_t at = 0; at < text.size();) {
        if (text.substr(at, 6) == "{name}") {
            said.append(name);
            at += 6;
        } else if (text.substr(at, 8) == "{reason}") {
            said.append(reason);
            at += 8;
        } else {
            said += text[at++];
        }
    }
    return said;
}

} // namespace typvue
