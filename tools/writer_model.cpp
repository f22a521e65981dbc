#include "writer_model.h"

#include "us_layout.h"
#include "writer_words.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <fstream>
#include <unordered_set>

namespace writer {

// ---------------------------------------------------------------------------------------------
// The model's parameters, all in one place. Times are in seconds. A Range is drawn once per
// writer, uniformly (or uniformly in its logarithm where its comment says log-uniform), so that
// a study mixes writers of different speeds, fluency and revision habits.
namespace model {

struct Range {
    double low;
    double high;
};

// Zipf's exponent over the word list's ranks: how much the common words dominate.
constexpr double zipfExponent = 1.07;
// Words in a sentence (log-normal median and spread, then clamped to 5 to 40).
constexpr double sentenceWordsMedian = 15;
constexpr double sentenceWordsSigma = 0.45;
constexpr int sentenceWordsMin = 5;
constexpr int sentenceWordsMax = 40;
// Chance of a comma after a word inside a sentence.
constexpr double commaChance = 0.07;
// How sentences end: '?' and '!' take these shares, '.' the rest.
constexpr double questionShare = 0.07;
constexpr double exclamationShare = 0.03;
// Sentences in a paragraph, and the chance that a paragraph ends with two Enters.
constexpr int paragraphSentencesMin = 2;
constexpr int paragraphSentencesMax = 8;
constexpr double blankLineChance = 0.2;

// Intervals by place, each log-normal: the writer's median there and a spread. Letters within
// a word set the writer's pace; the other places are that pace times a factor or their own.
constexpr Range withinWordMedian{0.110, 0.155}; // between two letters of a word
constexpr double withinWordSigma = 0.40;
constexpr Range wordFactor{1.0, 1.3};          // word starts and ends, against letters
constexpr double wordSigma = 0.50;
constexpr Range hesitation{0.12, 0.30};         // word starts with a short hesitation before
constexpr double hesitationMedian = 0.55;       // its length
constexpr double hesitationSigma = 0.5;
constexpr double wordEndHesitation = 0.5;      // the blank after a word: this times as often
constexpr double letterHesitation = 0.035;      // and a letter within a word
constexpr Range sentenceMedian{0.30, 0.55};     // before a sentence's first letter
constexpr double sentenceSigma = 0.45;
constexpr double sentenceEndFactor = 2.2;       // the full stop and the blank after it, to letters
constexpr double paragraphFactor = 1.5;         // a paragraph's first letter, to a sentence's
constexpr double enterFactor = 2.5;             // Enter, to letters
constexpr double noticeMedian = 0.35;           // the first Backspace of a correction
constexpr double repeatMedian = 0.10;           // a key held or struck again: Backspace, Delete
constexpr double moveFirstMedian = 0.40;        // the first key of a move
constexpr double moveRepeatMedian = 0.065;      // an arrow held down
constexpr double otherMedian = 0.45;            // keys that type nothing (Ctrl S, Page Up)
constexpr double keySigma = 0.45;               // the spread of the keys above
// No interval of the typing itself reaches this: the long pauses are the pause process's.
constexpr double intervalCap = 1.85;

// The pause process: long pauses come every so much typing, one writer often, another rarely,
// and each goes to a place of the text by the writer's shares; their lengths are pauseFloor,
// just over the usual threshold of 2 s, plus a log-normal part, at most pauseCap.
constexpr Range pausesPerMinute{2.4, 4.8}; // drawn as low + (high - low) u^pauseRateSkew
constexpr double pauseRateSkew = 2.2;
constexpr Range meanPause{5.0, 26.0};      // log-uniform, at most pauseTimeShare of 60 s / rate
constexpr double pauseFloor = 2.1;
constexpr double pauseSigma = 0.65;
constexpr double pauseCap = 75;
constexpr double gapSpread = 0.3;          // a pause comes when the rate says, +- this of one
constexpr double firstPause = 0.5;         // the first when the rate says half a pause
constexpr int fewestKeysBetweenPauses = 20; // but not before so many keystrokes since the last
constexpr double pauseTimeShare = 0.6;     // the most of the typing time the pauses may take
// A pause is due, too, after this many text keys without one or another key between: the
// longest production burst the writer types.
constexpr Range longestRun{18, 30};
// A pause in the text waits for at least this many text keys since the last other key.
constexpr int shortestRun = 8;
// A pause whose place has not come after this many keystrokes goes to the next word's start,
// however short the run before it.
constexpr int longestWait = 40;
// Where the pauses go (word starts take what the others leave).
constexpr Range withinWordShare{0.035, 0.075};
constexpr Range sentenceShare{0.14, 0.32};
constexpr Range revisionShare{0.08, 0.21};
constexpr Range navigationShare{0.02, 0.08};
constexpr Range paragraphPause{0.3, 0.9}; // chance of a pause at a paragraph's start
// The most of the pauses so far that a place may take, in the order of the kinds (within
// words its own share), so that even a short session's pauses spread over the places.
constexpr double pauseShareCaps[] = {0, 0.6, 0.45, 0.28, 1};

// Typing errors: a wrong or doubled character, noticed after 0 to maxUnnoticed more
// characters, taken back with Backspace and typed again.
constexpr Range typoRate{0.025, 0.036}; // log-uniform, typos a character
constexpr double doubledShare = 0.3;
constexpr double typoSpread = 0.3; // each gap between typos is its mean times 1 +- this
constexpr int maxUnnoticed = 4;
// Revisions inside the text, a hundred keystrokes (log-uniform), and what they do.
constexpr Range tripRate{0.3, 2.0};
constexpr double tripSpread = 0.4; // each gap between trips is its mean times 1 +- this
constexpr Range insertShare{0.35, 0.75};
constexpr double clauseShare = 0.3;        // of insertions: a clause rather than a word
constexpr double singleCharShare = 0.35;   // of deletions: one character (then often retyped)
constexpr double deleteKeyShare = 0.5;     // of deletions: with Delete rather than Backspace
constexpr double nearShare = 0.8;          // trips to the last sentences
constexpr double nearDistance = 100;       // characters back, at most, for those
constexpr double farDistance = 2500;       // and for the others
constexpr int maxMoves = 80;               // keys of one move there or back, at most
constexpr int maxArrows = 24;              // arrow presses of a move by arrows, at most
constexpr int maxWordMoves = 10;           // and Ctrl arrow presses of a move by words
constexpr Range rethinkRate{0.0, 0.15};    // last words taken back, a hundred keystrokes
constexpr Range arrowHabit{0.0, 1.0};      // arrows rather than Ctrl arrows, Up, Home, End
constexpr Range readBack{0.0, 0.08};       // Page Up to read back, a hundred keystrokes
constexpr double saveEvery = 240;          // Ctrl S, about every so many seconds of typing
// Operator notes: the session's title, now and then a note, and its end.
constexpr double titleChance = 0.8;
constexpr double noteEvery = 1500;         // seconds of typing, about, between notes
constexpr double endNoteChance = 0.5;

} // namespace model

namespace {

constexpr double ticksPerSecond = 18.20648193;
constexpr std::uint64_t ticksPerDay = 1573040;

double draw(Random& random, model::Range range) {
    return random.between(range.low, range.high);
}
double drawLog(Random& random, model::Range range) {
    return std::exp(random.between(std::log(range.low), std::log(range.high)));
}

// Keystroke words: space, Enter and the characters of the US layout, plain and shifted.
using usLayout::KeyRow;
using usLayout::keyRows;

struct CharKey {
    std::uint16_t word = 0;
    std::uint8_t shift = 0;
};

const std::array<CharKey, 256>& charKeys() {
    static const std::array<CharKey, 256> table = [] {
        std::array<CharKey, 256> keys{};
        keys[' '] = {0x3920, 0};
        keys['\n'] = {0x1C0D, 0};
        for (const KeyRow& row : keyRows) {
            for (std::size_t i = 0; i < row.plain.size(); ++i) {
                const auto scan = static_cast<std::uint16_t>((row.firstScan + i) << 8);
                keys[static_cast<unsigned char>(row.plain[i])] = {
                    static_cast<std::uint16_t>(scan | static_cast<unsigned char>(row.plain[i])), 0};
                keys[static_cast<unsigned char>(row.shifted[i])] = {
                    static_cast<std::uint16_t>(scan | static_cast<unsigned char>(row.shifted[i])),
                    0x02};
            }
        }
        return keys;
    }();
    return table;
}

// The keys that edit and move, from the grey cursor block.
constexpr std::uint16_t backspaceKey = 0x0E08;
constexpr std::uint16_t deleteKey = 0x53E0;
constexpr std::uint16_t leftKey = 0x4BE0;
constexpr std::uint16_t rightKey = 0x4DE0;
constexpr std::uint16_t upKey = 0x48E0;
constexpr std::uint16_t downKey = 0x50E0;
constexpr std::uint16_t homeKey = 0x47E0;
constexpr std::uint16_t endKey = 0x4FE0;
constexpr std::uint16_t wordLeftKey = 0x73E0;
constexpr std::uint16_t wordRightKey = 0x74E0;
constexpr std::uint16_t textStartKey = 0x77E0;
constexpr std::uint16_t textEndKey = 0x75E0;
constexpr std::uint16_t pageUpKey = 0x49E0;
constexpr std::uint16_t pageDownKey = 0x51E0;
constexpr std::uint16_t saveKey = 0x1F13; // Ctrl S
constexpr std::uint8_t ctrlFlag = 0x04;

bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '\'';
}
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// What a keystroke is, for its interval and for the pause that may come before it.
enum class Spot {
    letter,         // within a word
    wordStart,      // a word's first letter
    wordEnd,        // the blank or comma after a word
    sentenceEnd,    // the full stop, and the blank after it
    sentenceStart,  // a sentence's first letter
    paragraphStart, // a paragraph's first letter
    enter,
    correctionFirst, // the first Backspace or Delete of a deletion
    correctionAgain,
    moveFirst, // the first key of a move
    moveAgain,
    other,
};

// Where the pause process puts a pause.
enum class PauseKind {
    withinWord,
    word,
    sentence,
    revision,
    navigation,
    choosable,             // those above the pause process chooses from
    paragraph = choosable, // a paragraph's start takes its own
    count
};

constexpr const char* notes[] = {
    "Writer asked about the task; answered",  "Screen adjusted",
    "Writer went on after a question",       "Noise in the corridor",
    "Reminder: ten minutes left",            "Writer took a sip of water",
};
constexpr const char* titles[] = {
    "Session: argumentative essay",  "Session: letter to a friend",
    "Session: summary of the reading", "Session: report on the field trip",
    "Session: free writing",          "Session: description of a picture",
};

class Session {
public:
    Session(LogSink& out, const WordList& list, const Writer& habits, std::uint64_t seed,
            const SessionPlan& planned)
        : sink(out), words(list), who(habits), random(seed), plan(planned) {
        text.reserve(4096);
        // Where the pauses go: word starts take what the others leave.
        shares[static_cast<std::size_t>(PauseKind::withinWord)] = who.withinWordShare;
        shares[static_cast<std::size_t>(PauseKind::sentence)] = who.sentenceShare;
        shares[static_cast<std::size_t>(PauseKind::revision)] = who.revisionShare;
        shares[static_cast<std::size_t>(PauseKind::navigation)] = who.navigationShare;
        shares[static_cast<std::size_t>(PauseKind::word)] =
            std::max(0.1, 1 - who.withinWordShare - who.sentenceShare - who.revisionShare -
                              who.navigationShare);
        runCap = static_cast<int>(who.longestRun);
        const double extra = std::max(0.5, who.meanPause - model::pauseFloor);
        pauseMedian = extra / std::exp(model::pauseSigma * model::pauseSigma / 2);
        nextPauseCount = model::firstPause + random.between(-model::gapSpread, model::gapSpread);
        // The first typo comes early, so that even a short session has one.
        nextTypo = static_cast<std::size_t>(random.between(0.1, 0.6) / who.typoRate) + 1;
        nextSave = model::saveEvery * random.between(0.5, 1.5);
        nextTripAt = static_cast<std::uint64_t>(random.uniform() * static_cast<double>(tripGap()));
        nextNote = model::noteEvery * random.between(0.5, 1.5);
    }

    void run() {
        if (plan.comments && random.chance(model::titleChance)) {
            note(titles[random.below(std::size(titles))]);
        }
        while (!stopped()) {
            paragraph();
        }
        if (plan.comments && plan.entries == 0 && random.chance(model::endNoteChance)) {
            stoppedByTime = false; // the end note comes after the last keystroke
            note("End of session");
        }
    }

private:
    // ---- the log and the clock

    bool stopped() const {
        if (plan.entries > 0) {
            const std::uint64_t counted =
                sink.keystrokes + (plan.entriesCountComments ? sink.comments : 0);
            return counted >= plan.entries;
        }
        return stoppedByTime;
    }

    std::uint32_t ticksNow() const {
        const auto elapsed = static_cast<std::uint64_t>(clock * ticksPerSecond);
        return static_cast<std::uint32_t>((plan.startTicks + elapsed) % ticksPerDay);
    }

    void note(std::string_view what) {
        if (!stopped()) {
            sink.comment(ticksNow(), what);
        }
    }

    double natural(Spot spot) {
        const double pace = who.withinWordMedian;
        double seconds = 0;
        switch (spot) {
        case Spot::letter:
            seconds = random.logNormal(pace, model::withinWordSigma);
            if (random.chance(model::letterHesitation)) {
                seconds += random.logNormal(model::hesitationMedian, model::hesitationSigma);
            }
            break;
        case Spot::wordStart:
            seconds = random.logNormal(pace * who.wordFactor, model::wordSigma);
            if (random.chance(who.hesitation)) {
                seconds += random.logNormal(model::hesitationMedian, model::hesitationSigma);
            }
            break;
        case Spot::wordEnd:
            seconds = random.logNormal(pace * who.wordFactor, model::wordSigma);
            if (random.chance(who.hesitation * model::wordEndHesitation)) {
                seconds += random.logNormal(model::hesitationMedian, model::hesitationSigma);
            }
            break;
        case Spot::sentenceEnd:
            seconds = random.logNormal(pace * who.wordFactor * model::sentenceEndFactor,
                                       model::wordSigma);
            break;
        case Spot::sentenceStart:
            seconds = random.logNormal(who.sentenceMedian, model::sentenceSigma);
            break;
        case Spot::paragraphStart:
            seconds = random.logNormal(who.sentenceMedian * model::paragraphFactor,
                                       model::sentenceSigma);
            break;
        case Spot::enter:
            seconds = random.logNormal(pace * model::enterFactor, model::keySigma);
            break;
        case Spot::correctionFirst:
            seconds = random.logNormal(model::noticeMedian, model::keySigma);
            break;
        case Spot::correctionAgain:
            seconds = random.logNormal(model::repeatMedian, model::keySigma);
            break;
        case Spot::moveFirst:
            seconds = random.logNormal(model::moveFirstMedian, model::keySigma);
            break;
        case Spot::moveAgain:
            seconds = random.logNormal(model::moveRepeatMedian, model::keySigma);
            break;
        case Spot::other:
            seconds = random.logNormal(model::otherMedian, model::keySigma);
            break;
        }
        return std::min(seconds, model::intervalCap);
    }

    static bool takesPause(Spot spot, PauseKind kind) {
        switch (kind) {
        case PauseKind::withinWord: return spot == Spot::letter;
        case PauseKind::word: return spot == Spot::wordStart;
        case PauseKind::sentence: return spot == Spot::sentenceStart || spot == Spot::sentenceEnd;
        case PauseKind::revision: return spot == Spot::correctionFirst;
        case PauseKind::navigation: return spot == Spot::moveFirst;
        case PauseKind::paragraph:
        case PauseKind::count: break;
        }
        return false;
    }

    double pauseLength() {
        return std::min(model::pauseCap,
                        model::pauseFloor + random.logNormal(pauseMedian, model::pauseSigma));
    }

    // The next pause is due when the writer's rate says one more should have come by now, give
    // or take half a pause, so that waiting for a pause's place costs no pauses.
    void scheduleNextPause() {
        nextPauseCount = taken + 1 + random.between(-model::gapSpread, model::gapSpread);
        pending = PauseKind::count;
    }

    // The place the next pause goes: the one furthest behind its share, so that a session's
    // pauses fall as the writer's shares say even when there are few of them. A place takes
    // no more than its cap of the pauses so far (within words: no more than its share has
    // earned), and navigation, which has none, takes what no other may.
    PauseKind choosePauseKind() const {
        const double n = taken + 1;
        auto best = static_cast<std::size_t>(PauseKind::navigation);
        double bestLag = -1e9;
        for (std::size_t k = 0; k < static_cast<std::size_t>(PauseKind::choosable); ++k) {
            const double cap = k == static_cast<std::size_t>(PauseKind::withinWord)
                                   ? shares[k]
                                   : model::pauseShareCaps[k];
            const double lag = shares[k] * n - placed[k];
            if (placed[k] + 1 <= cap * n && lag > bestLag) {
                bestLag = lag;
                best = k;
            }
        }
        return static_cast<PauseKind>(best);
    }

    static bool isTextSpot(Spot spot) {
        return spot <= Spot::enter;
    }

    bool wordMayTake() const {
        const auto word = static_cast<std::size_t>(PauseKind::word);
        return placed[word] + 1 <= model::pauseShareCaps[word] * (taken + 1);
    }

    void takePause(PauseKind kind, double& gap) {
        gap += pauseLength();
        textRun = 0;
        sincePause = 0;
        ++placed[static_cast<std::size_t>(kind)];
        ++taken;
        scheduleNextPause();
    }

    // One keystroke: its interval from its place, and a long pause before it when one is due
    // here.
    void press(std::uint16_t keyWord, std::uint8_t shift, Spot spot) {
        if (stopped()) {
            return;
        }
        double gap = natural(spot);
        if (sink.keystrokes == 0) {
            // The first keystroke's interval counts for nothing: no pause before it.
            clock += gap;
            firstKey = clock;
            sink.key(ticksNow(), keyWord, shift);
            return;
        }
        active += gap;
        textRun = isTextSpot(spot) ? textRun + 1 : 0;
        ++sincePause;
        // The run's cap may bring a pause forward, by one at most.
        const double rateCount = who.pausesPerMinute * (clock - firstKey) / 60;
        const bool rateSays = rateCount >= nextPauseCount && sincePause >= model::fewestKeysBetweenPauses;
        const bool runSays = textRun >= runCap && rateCount >= nextPauseCount - 1;
        if (pending == PauseKind::count && (rateSays || runSays)) {
            pending = choosePauseKind();
            waited = 0;
        } else if (pending != PauseKind::count && ++waited > model::longestWait &&
                   pending != PauseKind::withinWord) {
            // Its place is slow to come: the next word's start, or a trip back into the text
            // when word starts have had their share.
            pending = wordMayTake() ? PauseKind::word : PauseKind::navigation;
        }
        if (spot == Spot::paragraphStart && random.chance(who.paragraphPause)) {
            takePause(PauseKind::paragraph, gap);
        } else if (pending != PauseKind::count && takesPause(spot, pending) &&
                   (textRun >= model::shortestRun || waited > model::longestWait ||
                    pending == PauseKind::revision || pending == PauseKind::navigation)) {
            takePause(pending, gap);
        }
        clock += gap;
        sink.key(ticksNow(), keyWord, shift);
        if (plan.entries == 0 && clock - firstKey >= plan.minutes * 60) {
            stoppedByTime = true;
        }
        if (plan.comments && clock >= nextNote) {
            nextNote = clock + model::noteEvery * random.between(0.5, 1.5);
            note(notes[random.below(std::size(notes))]);
        }
    }

    // ---- the text as the keystrokes leave it, by the same rules as the analysis

    void typeChar(char c, Spot spot) {
        if (stopped()) {
            return;
        }
        const CharKey& key = charKeys()[static_cast<unsigned char>(c)];
        press(key.word, key.shift, spot);
        if (cursor == text.size()) {
            text.push_back(c);
        } else {
            text.insert(text.begin() + static_cast<std::ptrdiff_t>(cursor), c);
        }
        ++cursor;
    }
    void backspace(Spot spot) {
        if (stopped()) {
            return;
        }
        press(backspaceKey, 0, spot);
        if (cursor > 0) {
            text.erase(--cursor, 1);
        }
    }
    void deleteAhead(Spot spot) {
        if (stopped()) {
            return;
        }
        press(deleteKey, 0, spot);
        if (cursor < text.size()) {
            text.erase(cursor, 1);
        }
    }
    std::size_t lineStart(std::size_t at) const {
        const std::size_t newline = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
        return newline == std::string::npos ? 0 : newline + 1;
    }
    std::size_t lineEnd(std::size_t at) const {
        const std::size_t newline = text.find('\n', at);
        return newline == std::string::npos ? text.size() : newline;
    }
    void move(std::uint16_t keyWord, Spot spot) {
        if (stopped()) {
            return;
        }
        press(keyWord, keyWord == wordLeftKey || keyWord == wordRightKey ||
                               keyWord == textStartKey || keyWord == textEndKey
                           ? ctrlFlag
                           : 0,
              spot);
        switch (keyWord) {
        case leftKey: cursor -= cursor > 0 ? 1U : 0U; break;
        case rightKey: cursor += cursor < text.size() ? 1U : 0U; break;
        case homeKey: cursor = lineStart(cursor); break;
        case endKey: cursor = lineEnd(cursor); break;
        case textStartKey: cursor = 0; break;
        case textEndKey: cursor = text.size(); break;
        case upKey: {
            const std::size_t start = lineStart(cursor);
            if (start > 0) {
                const std::size_t above = lineStart(start - 1);
                cursor = above + std::min(cursor - start, start - 1 - above);
            }
            break;
        }
        case downKey: {
            const std::size_t start = lineStart(cursor);
            const std::size_t end = lineEnd(cursor);
            if (end < text.size()) {
                const std::size_t below = end + 1;
                cursor = below + std::min(cursor - start, lineEnd(below) - below);
            }
            break;
        }
        case wordLeftKey:
            while (cursor > 0 && isSpace(text[cursor - 1])) {
                --cursor;
            }
            while (cursor > 0 && !isSpace(text[cursor - 1])) {
                --cursor;
            }
            break;
        case wordRightKey:
            while (cursor < text.size() && !isSpace(text[cursor])) {
                ++cursor;
            }
            while (cursor < text.size() && isSpace(text[cursor])) {
                ++cursor;
            }
            break;
        default: break;
        }
    }

    // ---- composing

    const std::string& drawWord() {
        const double at = random.uniform() * words.cumulative.back();
        const auto found = std::upper_bound(words.cumulative.begin(), words.cumulative.end(), at);
        const auto rank = static_cast<std::size_t>(
            std::min<std::ptrdiff_t>(found - words.cumulative.begin(),
                                     static_cast<std::ptrdiff_t>(words.words.size()) - 1));
        return words.words[rank];
    }

    // Trips back into the text come about as often as the writer's rate says, never in a
    // burst or a drought, so that a short session revises as its writer does.
    std::uint64_t tripGap() {
        return static_cast<std::uint64_t>(random.between(1 - model::tripSpread, 1 + model::tripSpread) *
                                          100 / who.tripRate);
    }

    std::size_t typoGap() {
        return static_cast<std::size_t>(random.between(1 - model::typoSpread, 1 + model::typoSpread) /
                                        who.typoRate) +
               1;
    }

    // Types `word` from its first letter, whose place is `first`, with the writer's typos.
    void typeWord(const std::string& word, Spot first) {
        std::size_t i = 0;
        while (i < word.size() && !stopped()) {
            const Spot spot = i == 0 ? first : Spot::letter;
            if (std::isalpha(static_cast<unsigned char>(word[i])) == 0 || --nextTypo > 0) {
                typeChar(word[i], spot);
                ++i;
                continue;
            }
            nextTypo = typoGap();
            const bool doubled = random.chance(model::doubledShare);
            if (doubled) {
                typeChar(word[i], spot);
                typeChar(word[i], Spot::letter);
            } else {
                char wrong = static_cast<char>('a' + random.below(26));
                if (wrong == word[i]) {
                    wrong = wrong == 'z' ? 'a' : static_cast<char>(wrong + 1);
                }
                typeChar(wrong, spot);
            }
            // Noticed after a few more letters of the word.
            const std::size_t from = i + 1;
            const std::size_t more = std::min<std::size_t>(
                random.below(model::maxUnnoticed + 1), word.size() - from);
            for (std::size_t k = 0; k < more; ++k) {
                typeChar(word[from + k], Spot::letter);
            }
            for (std::size_t k = 0; k <= more; ++k) {
                backspace(k == 0 ? Spot::correctionFirst : Spot::correctionAgain);
            }
            i = doubled ? i + 1 : i;
        }
    }

    // Whether the cursor stands where a sentence begins: nothing but blanks back to a sentence's
    // end, a line's start or the text's.
    bool atSentenceStart() const {
        std::size_t at = cursor;
        while (at > 0 && text[at - 1] == ' ') {
            --at;
        }
        return at == 0 || text[at - 1] == '.' || text[at - 1] == '?' || text[at - 1] == '!' ||
               text[at - 1] == '\n';
    }

    void sentence(bool firstOfParagraph, bool lastOfParagraph) {
        const int planned = std::clamp(
            static_cast<int>(std::lround(
                random.logNormal(model::sentenceWordsMedian, model::sentenceWordsSigma))),
            model::sentenceWordsMin, model::sentenceWordsMax);
        int count = planned;
        for (int w = 0; w < count && !stopped(); ++w) {
            if (w > 0) {
                betweenWords();
            }
            // A pause due at a sentence's end ends this one as soon as it may.
            if (pending == PauseKind::sentence && w + 1 < count && w + 1 >= model::sentenceWordsMin) {
                count = w + 1;
            }
            std::string word = drawWord();
            if (w == 0 || atSentenceStart()) { // a sentence's first word taken back too
                word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
            }
            const Spot first = w > 0              ? Spot::wordStart
                               : firstOfParagraph ? Spot::paragraphStart
                                                  : Spot::sentenceStart;
            typeWord(word, first);
            if (w + 1 < count) {
                if (w > 1 && w + 2 < count && random.chance(model::commaChance)) {
                    typeChar(',', Spot::wordEnd);
                }
                typeChar(' ', Spot::wordEnd);
            }
        }
        const double end = random.uniform();
        typeChar(end < model::questionShare                              ? '?'
                 : end < model::questionShare + model::exclamationShare ? '!'
                                                                         : '.',
                 Spot::sentenceEnd);
        if (!lastOfParagraph) {
            typeChar(' ', Spot::sentenceEnd);
        }
    }

    void paragraph() {
        const auto count = static_cast<int>(
            model::paragraphSentencesMin +
            random.below(model::paragraphSentencesMax - model::paragraphSentencesMin + 1));
        for (int s = 0; s < count && !stopped(); ++s) {
            sentence(s == 0, s + 1 == count);
        }
        typeChar('\n', Spot::enter);
        if (random.chance(model::blankLineChance)) {
            typeChar('\n', Spot::enter);
        }
    }

    // What the writer may do between two words, the cursor at the end of the text.
    void betweenWords() {
        if (pending == PauseKind::navigation) {
            trip();
            return;
        }
        if (pending == PauseKind::revision) {
            rethink();
            return;
        }
        const double perKey = 1.0 / 100 * averageWordKeys;
        if (sink.keystrokes >= nextTripAt) {
            nextTripAt = sink.keystrokes + tripGap();
            trip();
        } else if (random.chance(who.rethinkRate * perKey)) {
            rethink();
        } else if (random.chance(who.readBack * perKey)) {
            const auto pages = 1 + random.below(3);
            for (std::uint64_t p = 0; p < pages; ++p) {
                press(pageUpKey, 0, p == 0 ? Spot::other : Spot::moveAgain);
            }
            for (std::uint64_t p = 0; p < pages; ++p) {
                press(pageDownKey, 0, p == 0 ? Spot::other : Spot::moveAgain);
            }
        }
        if (clock >= nextSave) {
            nextSave = clock + model::saveEvery * random.between(0.5, 1.5);
            press(saveKey, ctrlFlag, Spot::other);
        }
    }

    // The last one to three words taken back with Backspace, at the leading edge.
    void rethink() {
        std::size_t back = 0;
        const auto count = 1 + random.below(3);
        std::size_t at = cursor;
        for (std::uint64_t w = 0; w < count; ++w) {
            while (at > 0 && text[at - 1] == ' ') {
                --at;
            }
            while (at > 0 && !isSpace(text[at - 1])) {
                --at;
            }
        }
        back = cursor - at;
        if (back == 0 || back > 60) {
            return;
        }
        for (std::size_t k = 0; k < back; ++k) {
            backspace(k == 0 ? Spot::correctionFirst : Spot::correctionAgain);
        }
        if (cursor > 0 && text[cursor - 1] != ' ' && text[cursor - 1] != '\n') {
            typeChar(' ', Spot::wordEnd);
        }
    }

    // Back into the text, an insertion or a deletion there, and back to the end.
    void trip() {
        if (text.size() < 40) {
            if (pending == PauseKind::navigation && wordMayTake()) {
                pending = PauseKind::word; // nowhere to go yet: pause at the next word instead
            }
            return;
        }
        const double reach = random.chance(model::nearShare) ? model::nearDistance : model::farDistance;
        const auto distance = static_cast<std::size_t>(random.between(4, reach));
        std::size_t target = text.size() - std::min(distance, text.size());
        // A word's start.
        while (target < text.size() &&
               !(target == 0 || (isSpace(text[target - 1]) && isWordChar(text[target])))) {
            ++target;
        }
        if (target + 2 >= text.size()) {
            target = lineStart(text.size() - 1);
        }
        goTo(target);
        edit();
        goBackToEnd();
    }

    void goTo(std::size_t target) {
        int moves = 0;
        const bool arrows = random.chance(who.arrowHabit);
        Spot spot = Spot::moveFirst;
        const auto step = [&](std::uint16_t keyWord) {
            move(keyWord, spot);
            spot = Spot::moveAgain;
            ++moves;
        };
        if (arrows && cursor - target <= static_cast<std::size_t>(model::maxArrows)) {
            while (cursor > target && !stopped()) {
                step(leftKey);
            }
            return;
        }
        // By lines, then by words from the nearer end of the line.
        if (lineStart(cursor) > target && random.chance(0.5)) {
            if (target < 200 && random.chance(0.3)) {
                step(textStartKey);
            } else {
                while (lineStart(cursor) > target && moves < model::maxMoves && !stopped()) {
                    step(upKey);
                }
            }
            spot = Spot::moveFirst;
            const bool fromStart = target - lineStart(cursor) < lineEnd(cursor) - target;
            step(fromStart ? homeKey : endKey);
            for (int w = 0; w < model::maxWordMoves && !stopped(); ++w) {
                if (fromStart ? cursor >= target : cursor <= target) {
                    break;
                }
                step(fromStart ? wordRightKey : wordLeftKey);
            }
            return;
        }
        for (int w = 0; w < model::maxWordMoves && cursor > target && !stopped(); ++w) {
            step(wordLeftKey);
        }
    }

    void edit() {
        if (random.chance(who.insertShare)) {
            // Before the word at the cursor: a word, or a clause, and a blank.
            const auto count = random.chance(model::clauseShare) ? 2 + random.below(5) : 1;
            for (std::uint64_t w = 0; w < count && !stopped(); ++w) {
                typeWord(drawWord(), Spot::wordStart);
                typeChar(' ', Spot::wordEnd);
            }
            return;
        }
        const bool withDelete = random.chance(model::deleteKeyShare);
        std::size_t count = 1;
        if (!random.chance(model::singleCharShare)) {
            // A whole word and its blank: the one after the cursor, or the one before it.
            std::size_t at = cursor;
            if (withDelete) {
                while (at < text.size() && !isSpace(text[at])) {
                    ++at;
                }
                count = at - cursor + (at < text.size() && text[at] == ' ' ? 1 : 0);
            } else {
                while (at > 0 && text[at - 1] == ' ') {
                    --at;
                }
                while (at > 0 && !isSpace(text[at - 1])) {
                    --at;
                }
                count = cursor - at;
            }
            count = std::clamp<std::size_t>(count, 1, 30);
        }
        for (std::size_t k = 0; k < count; ++k) {
            if (withDelete) {
                deleteAhead(k == 0 ? Spot::correctionFirst : Spot::correctionAgain);
            } else {
                backspace(k == 0 ? Spot::correctionFirst : Spot::correctionAgain);
            }
        }
        if (count == 1 && random.chance(0.7)) {
            typeChar(static_cast<char>('a' + random.below(26)), Spot::letter);
        }
    }

    void goBackToEnd() {
        const double how = random.uniform();
        int moves = 0;
        if (how < 0.4 || text.size() - cursor > static_cast<std::size_t>(model::maxArrows)) {
            if (how < 0.7) {
                move(textEndKey, Spot::moveFirst);
                return;
            }
        }
        Spot spot = Spot::moveFirst;
        if (how < 0.7 && text.size() - cursor <= static_cast<std::size_t>(model::maxArrows)) {
            while (cursor < text.size() && !stopped()) {
                move(rightKey, spot);
                spot = Spot::moveAgain;
            }
            return;
        }
        while (cursor < text.size() && moves < model::maxMoves && !stopped()) {
            move(lineEnd(cursor) == text.size() ? endKey : downKey, spot);
            spot = Spot::moveAgain;
            ++moves;
        }
        if (cursor < text.size()) {
            move(textEndKey, Spot::moveFirst);
        }
    }

    LogSink& sink;
    const WordList& words;
    const Writer& who;
    Random random;
    SessionPlan plan;
    std::string text;
    std::size_t cursor = 0;
    double clock = 0;  // seconds since the log's start
    double active = 0; // of which the typing itself, without the long pauses
    double firstKey = 0;
    bool stoppedByTime = false;
    double nextPauseCount = 1;
    int textRun = 0; // text keys since the last other key or pause
    int sincePause = 0; // keystrokes since the last pause
    int waited = 0;     // keystrokes since the pending pause was chosen
    int runCap = 40;
    double pauseMedian = 5;
    PauseKind pending = PauseKind::count;
    std::array<double, static_cast<std::size_t>(PauseKind::count)> shares{};
    std::array<double, static_cast<std::size_t>(PauseKind::count)> placed{};
    double taken = 0; // pauses so far
    std::size_t nextTypo = 0;
    double nextSave = 0;
    std::uint64_t nextTripAt = 0;
    double nextNote = 0;
    static constexpr double averageWordKeys = 5.5;
};

} // namespace

std::uint64_t Random::next() {
    std::uint64_t z = state += 0x9E3779B97F4A7C15ULL;
    z = (z ^ z >> 30) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ z >> 27) * 0x94D049BB133111EBULL;
    return z ^ z >> 31;
}

double Random::uniform() {
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

double Random::normal() {
    if (hasSpare) {
        hasSpare = false;
        return spareNormal;
    }
    const double u = 1 - uniform();
    const double v = uniform();
    const double r = std::sqrt(-2 * std::log(u));
    spareNormal = r * std::sin(2 * 3.14159265358979323846 * v);
    hasSpare = true;
    return r * std::cos(2 * 3.14159265358979323846 * v);
}

double Random::logNormal(double median, double sigma) {
    return median * std::exp(sigma * normal());
}

namespace {

void rank(WordList& list) {
    list.cumulative.resize(list.words.size());
    double sum = 0;
    for (std::size_t k = 0; k < list.words.size(); ++k) {
        sum += std::pow(static_cast<double>(k + 1), -model::zipfExponent);
        list.cumulative[k] = sum;
    }
}

// FNV-1a: an order of the file's words that depends on the words alone.
std::uint64_t wordHash(std::string_view word) {
    std::uint64_t h = 1469598103934665603ULL;
    for (const char c : word) {
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return h;
}

} // namespace

WordList builtinWords() {
    WordList list;
    list.source = "built-in";
    std::unordered_set<std::string_view> seen;
    for (const std::string_view word : commonWords()) {
        if (seen.insert(word).second) {
            list.words.emplace_back(word);
        }
    }
    rank(list);
    return list;
}

bool loadWords(const std::string& path, WordList& list) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    list = builtinWords();
    list.source = path;
    std::unordered_set<std::string> seen(list.words.begin(), list.words.end());
    std::vector<std::pair<std::uint64_t, std::string>> rest;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const bool plain = !line.empty() && line.size() <= 20 &&
                           std::all_of(line.begin(), line.end(), [](char c) { return c >= 'a' && c <= 'z'; });
        if (plain && seen.insert(line).second) {
            rest.emplace_back(wordHash(line), line);
        }
    }
    std::sort(rest.begin(), rest.end());
    for (auto& [hash, word] : rest) {
        list.words.push_back(std::move(word));
    }
    rank(list);
    return true;
}

WordList defaultWords() {
    WordList list;
    if (loadWords(systemWordsPath, list)) {
        return list;
    }
    return builtinWords();
}

Writer drawWriter(Random& random) {
    Writer w;
    w.withinWordMedian = draw(random, model::withinWordMedian);
    w.wordFactor = draw(random, model::wordFactor);
    w.sentenceMedian = draw(random, model::sentenceMedian);
    w.hesitation = draw(random, model::hesitation);
    w.pausesPerMinute = model::pausesPerMinute.low +
                        (model::pausesPerMinute.high - model::pausesPerMinute.low) *
                            std::pow(random.uniform(), model::pauseRateSkew);
    w.meanPause = std::min(drawLog(random, model::meanPause),
                           model::pauseTimeShare * 60 / w.pausesPerMinute);
    w.withinWordShare = draw(random, model::withinWordShare);
    w.sentenceShare = draw(random, model::sentenceShare);
    w.revisionShare = draw(random, model::revisionShare);
    w.navigationShare = draw(random, model::navigationShare);
    w.paragraphPause = draw(random, model::paragraphPause);
    w.longestRun = draw(random, model::longestRun);
    w.typoRate = drawLog(random, model::typoRate);
    w.tripRate = drawLog(random, model::tripRate);
    w.insertShare = draw(random, model::insertShare);
    w.rethinkRate = draw(random, model::rethinkRate);
    w.arrowHabit = draw(random, model::arrowHabit);
    w.readBack = draw(random, model::readBack);
    return w;
}

void LogSink::header(std::uint16_t day, std::uint16_t month, std::uint16_t year,
                     std::uint32_t startTicks, std::string_view creator) {
    const auto put16 = [this](std::uint32_t v) {
        buffer += static_cast<char>(v & 0xFF);
        buffer += static_cast<char>(v >> 8 & 0xFF);
    };
    put16(day);
    put16(month);
    put16(year);
    put16(0);
    put16(startTicks & 0xFFFF);
    put16(startTicks >> 16);
    put16(static_cast<std::uint32_t>(creator.size()));
    buffer += creator;
}

void LogSink::key(std::uint32_t ticks, std::uint16_t keyWord, std::uint8_t shiftFlags) {
    const char record[14] = {static_cast<char>(ticks & 0xFF),
                             static_cast<char>(ticks >> 8 & 0xFF),
                             static_cast<char>(ticks >> 16 & 0xFF),
                             static_cast<char>(ticks >> 24 & 0xFF),
                             0, // record kind: keystroke
                             0,
                             0, // comment length: unused for keystrokes
                             0,
                             static_cast<char>(keyWord & 0xFF), // ASCII value, then scan code
                             static_cast<char>(keyWord >> 8),
                             static_cast<char>(shiftFlags), // the logger's shift state
                             0,
                             0,
                             0};
    buffer.append(record, sizeof record);
    ++keystrokes;
    flushIfFull();
}

void LogSink::comment(std::uint32_t ticks, std::string_view text) {
    const char record[14] = {static_cast<char>(ticks & 0xFF),
                             static_cast<char>(ticks >> 8 & 0xFF),
                             static_cast<char>(ticks >> 16 & 0xFF),
                             static_cast<char>(ticks >> 24 & 0xFF),
                             0, // record kind: comment
                             1,
                             static_cast<char>(text.size() & 0xFF),
                             static_cast<char>(text.size() >> 8 & 0xFF),
                             0,
                             0,
                             0,
                             0,
                             0,
                             0};
    buffer.append(record, sizeof record);
    buffer += text;
    ++comments;
    flushIfFull();
}

void LogSink::flushIfFull() {
    if (file != nullptr && buffer.size() >= (1u << 20)) {
        failed |= std::fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size();
        buffer.clear();
    }
}

bool LogSink::finish() {
    if (file != nullptr && !buffer.empty()) {
        failed |= std::fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size();
        buffer.clear();
    }
    return !failed;
}

void writeSession(LogSink& sink, const WordList& words, const Writer& who, std::uint64_t seed,
                  const SessionPlan& plan) {
    Session(sink, words, who, seed, plan).run();
}

} // namespace writer
