// A model of a writer at a PC keyboard, for typvue_makelog: it composes prose and types it
// the way writing research describes writing (intervals that depend on the place in the text,
// long pauses mostly at boundaries and before revisions, typos put right at once, trips back
// into the text to delete and insert), and writes the keystrokes as a Typtra log. The same
// seed, writer and word list give the same bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace writer {

// splitmix64: small, fast and the same on every platform.
class Random {
public:
    explicit Random(std::uint64_t seed) : state(seed) {}
    std::uint64_t next();
    // Uniform in [0, 1).
    double uniform();
    double between(double low, double high) { return low + (high - low) * uniform(); }
    // Uniform in [0, n).
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : next() % n; }
    bool chance(double p) { return uniform() < p; }
    double normal();
    // exp(N(log median, sigma)).
    double logNormal(double median, double sigma);

private:
    std::uint64_t state;
    double spareNormal = 0;
    bool hasSpare = false;
};

// The words a writer draws from, most frequent first; word k (from 1) is drawn with weight
// 1/k^s (Zipf's law).
struct WordList {
    std::vector<std::string> words;
    std::vector<double> cumulative;
    std::string source; // "built-in" or the file's path
};

// The system's list, /usr/share/dict/american-english (Debian's wamerican).
inline constexpr const char* systemWordsPath = "/usr/share/dict/american-english";

// The built-in list: common English words in order of frequency.
WordList builtinWords();
// The built-in list's words first (they are the frequent ones), then every word of the file
// that is lower-case ASCII letters alone, in an order fixed by the word itself. False when
// the file cannot be read.
bool loadWords(const std::string& path, WordList& list);
// The system's list when it can be read, else the built-in one.
WordList defaultWords();

// One writer's habits, drawn once per writer; see the ranges in writer_model.cpp.
struct Writer {
    double withinWordMedian = 0.12; // seconds between two letters of a word
    double wordFactor = 1.5;        // word starts and ends, against within words
    double sentenceMedian = 0.35;   // seconds before a sentence's first letter
    double hesitation = 0.1;        // share of word starts with a short hesitation
    double pausesPerMinute = 3;     // long pauses a minute of typing time
    double meanPause = 10;          // their mean, seconds
    double withinWordShare = 0.04;  // where the long pauses go
    double sentenceShare = 0.2;
    double revisionShare = 0.12;
    double navigationShare = 0.05;
    double paragraphPause = 0.6; // chance of a long pause at a paragraph start
    double longestRun = 40;      // text keys without a pause or another key, at most
    double typoRate = 0.014;     // typos a character
    double tripRate = 0.6;       // trips back into the text a hundred keystrokes
    double insertShare = 0.55;   // of the trips, those that insert
    double rethinkRate = 0.1;    // last words taken back, a hundred keystrokes
    double arrowHabit = 0.5;     // moves by arrow keys rather than by words and lines
    double readBack = 0.05;      // Page Up to read back, a hundred keystrokes
};

// A writer of the study's mix.
Writer drawWriter(Random& random);

// Keystrokes and comments, written as a log to a file or into memory.
class LogSink {
public:
    explicit LogSink(std::FILE* out = nullptr) : file(out) {}
    void header(std::uint16_t day, std::uint16_t month, std::uint16_t year,
                std::uint32_t startTicks, std::string_view creator);
    void key(std::uint32_t ticks, std::uint16_t keyWord, std::uint8_t shiftFlags);
    void comment(std::uint32_t ticks, std::string_view text);
    // Writes what is left; false when a write failed.
    bool finish();
    const std::string& bytes() const { return buffer; }
    std::uint64_t keystrokes = 0;
    std::uint64_t comments = 0;

private:
    void flushIfFull();
    std::FILE* file;
    std::string buffer;
    bool failed = false;
};

struct SessionPlan {
    double minutes = 20;            // typing time, when no entry count is given
    std::uint64_t entries = 0;      // else exactly this many entries
    bool entriesCountComments = true;
    bool comments = true;           // a handful of operator notes
    std::uint32_t startTicks = 0;   // the header's start time
};

// Types one session of `who` into `sink`, after its header.
void writeSession(LogSink& sink, const WordList& words, const Writer& who, std::uint64_t seed,
                  const SessionPlan& plan);

} // namespace writer
