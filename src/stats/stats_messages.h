// What typvue-stats says on standard error, one row a message. `%1`, `%2` stand for the
// words a message is given; a usage error's row ends in the pointer to the help.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace typvue {

enum class Message : std::uint8_t {
    outOfMemory,
    cannotWriteOutput,
    cannotWriteFile,       // %1 the file, %2 why
    cannotWriteFileAtAll,  // %1 the file
    optionsExclude,        // %1 and %2 the options, %3 the group's sentence
    givenTwice,            // %1 the option
    sameFile,              // %1 and %2 the options
    fileOnOutput,          // %1 the file output, %2 "format" or "output"
    takesOneLog,           // %1 the option
    needsFileName,         // %1 the option
    standardInputTwice,
    unknownOption,         // %1 the option
    noLog,
    parseError,            // %1 CLI11's words, for what the program has no words of its own
    cannotOpen,            // %1 the file, %2 why
    isTheLogItself,        // %1 the output, or the log when the output is standard output
    logFailed,             // %1 the log, %2 what failed: a study's worker met it in that log
    readFailed,            // %1 the log
    bytesSkipped,          // %1 the log, %2 how many, %3 "byte" or "bytes"
    idfxError,             // %1 the log, %2 the reader's words, %3 the complete events read
    formatUnknown,         // %1 what --format was given
    unmappedCharacters,    // %1 the log, %2 how many of its characters became U+FFFD
    pauseInvalid,          // %1 the value given
    tooManyThresholds,     // %1 how many were given
    takesOneThreshold,     // %1 the option, %2 how many thresholds were given
    studySummaryOneThreshold, // %1 how many thresholds were given
    pageOutsideFolder,     // %1 the log, %2 the study's folder
    pageTaken,             // %1 the log, %2 the page
    pageOverLog,           // %1 the log, %2 the page
    folderNotOutput,       // %1 the option
};

struct MessageRow {
    Message message;
    std::string_view text;
};

inline constexpr std::string_view seeHelp = " (see 'typvue-stats --help')";

inline constexpr std::array messageRows{
    MessageRow{Message::outOfMemory, "typvue-stats: out of memory\n"},
    MessageRow{Message::cannotWriteOutput, "typvue-stats: cannot write the output\n"},
    MessageRow{Message::cannotWriteFile, "typvue-stats: cannot write %1: %2\n"},
    MessageRow{Message::cannotWriteFileAtAll, "typvue-stats: cannot write %1\n"},
    MessageRow{Message::optionsExclude, "typvue-stats: %1 and %2 cannot be given together: %3"},
    MessageRow{Message::givenTwice, "typvue-stats: %1 can be given only once"},
    MessageRow{Message::sameFile, "typvue-stats: %1 and %2 name the same file; give each output its own"},
    MessageRow{Message::fileOnOutput, "typvue-stats: %1 - and another %2 cannot both have standard output"},
    MessageRow{Message::takesOneLog, "typvue-stats: %1 takes one log, not a study of several or a folder"},
    MessageRow{Message::needsFileName, "typvue-stats: %1 needs a file name, or - for standard output"},
    MessageRow{Message::standardInputTwice, "typvue-stats: - (standard input) can be named only once"},
    MessageRow{Message::unknownOption, "typvue-stats: %1 is no option of typvue-stats"},
    MessageRow{Message::noLog, "typvue-stats: no log named: give a file, a folder of logs or - for standard input"},
    MessageRow{Message::parseError, "typvue-stats: %1"},
    MessageRow{Message::cannotOpen, "typvue-stats: cannot open %1: %2\n"},
    MessageRow{Message::isTheLogItself, "typvue-stats: %1 is the log itself; nothing written\n"},
    MessageRow{Message::logFailed, "typvue-stats: %1 could not be analysed: %2\n"},
    MessageRow{Message::readFailed, "typvue-stats: reading %1 failed; the figures cover the log up to there\n"},
    MessageRow{Message::bytesSkipped, "typvue-stats: %1: %2 %3 before the XML declaration skipped\n"},
    MessageRow{Message::idfxError, "typvue-stats: %1: %2; figures up to event %3\n"},
    MessageRow{Message::formatUnknown, "typvue-stats: --format takes typtra or idfx, not '%1'"},
    MessageRow{Message::unmappedCharacters,
               "typvue-stats: %1: %2 characters are shown as U+FFFD: the log has more than 127 different "
               "characters beyond ASCII\n"},
    MessageRow{Message::pauseInvalid, "typvue-stats: --pause takes a number of seconds from 0.1 to 3600, not '%1'"},
    MessageRow{Message::tooManyThresholds, "typvue-stats: --pause takes at most 8 thresholds, not %1"},
    MessageRow{Message::takesOneThreshold, "typvue-stats: %1 takes one pause threshold, not %2"},
    MessageRow{Message::studySummaryOneThreshold,
               "typvue-stats: a study's summary takes one pause threshold, not %1; --sessions gives each"},
    MessageRow{Message::pageOutsideFolder, "typvue-stats: the page of %1 would lie outside %2; it is not written\n"},
    MessageRow{Message::pageTaken,
               "typvue-stats: the page of %1 would be %2, which is another log's page or the index; it is not written\n"},
    MessageRow{Message::pageOverLog, "typvue-stats: the page of %1 would be %2, a log of the study; it is not written\n"},
    MessageRow{Message::folderNotOutput, "typvue-stats: %1 takes a folder for a study, not - (standard output)"},
};

consteval bool rowsInOrder() {
    for (std::size_t i = 0; i < messageRows.size(); ++i) {
        if (messageRows[i].message != static_cast<Message>(i)) {
            return false;
        }
    }
    return true;
}
static_assert(rowsInOrder(), "the rows follow the enumeration");

// The message's text with its words in place. A row without a line end is a usage error's,
// and gets the pointer to the help and its line end.
inline std::string messageText(Message message, std::initializer_list<std::string_view> words = {}) {
    const std::string_view text = messageRows[static_cast<std::size_t>(message)].text;
    std::string said;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t word = i + 1 < text.size() && text[i] == '%' ? static_cast<std::size_t>(text[i + 1] - '1') : words.size();
        if (word < words.size()) {
            said += *(words.begin() + word);
            ++i;
        } else {
            said += text[i];
        }
    }
    if (!said.ends_with('\n')) {
        said.append(seeHelp).append("\n");
    }
    return said;
}

} // namespace typvue
