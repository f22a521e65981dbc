/*
 * Turns a 16-bit keystroke word, scan code in the high byte and ASCII value in the low byte, into
 * a padded display name and an action: key class, cursor move and typed character. The rows are
 * written by hand in reading order and built at compile time by small helpers, which fall back on
 * the ASCII value where a row states no class of its own. A sorted index over the table, also made
 * at compile time, lets a lookup go straight to the rows of one scan code. Words without a row
 * still get an action from the same ASCII rule, under the name "Unknown". For callers that need
 * only actions, the lookup is run once over all 65536 words and kept as a flat array.
 */
#include "keys/key_names.h"

#include <algorithm>

namespace typvue {

namespace {

// The fallback rule, also the class of every row not given one: the word's ASCII value.
constexpr KeyNameRow byAsciiValue(std::uint16_t keyWord) {
    // Unsigned, so that bytes from 0x80 up compare as 128 to 255 and not as negative numbers where
    // char is signed.
    const auto ascii = static_cast<unsigned char>(keyWord & 0xFF);
    // A low byte of 0xE0 marks a grey key only beside a scan code: 0x49E0 (Gray Page Up) becomes
    // other, while 0x00E0, with no scan code, stays the character 0xE0.
    const bool greyMarker = ascii == 0xE0 && (keyWord >> 8) != 0;
    // Control codes below 0x20 and 0x7F type nothing here, so 0x1E01 (Ctrl A) and 0x0E7F (Ctrl
    // Backspace) come out as other. So do words with a low byte of 0, such as 0x3B00 (F1).
    if ((ascii >= 0x20 && ascii <= 0x7E) || (ascii >= 0x80 && !greyMarker)) {
        // The byte is passed on as it is, without any conversion to UTF-8. From 0x80 up it may be
        // negative as a char.
        return {keyWord, {}, KeyClass::text, KeyMove::none, static_cast<char>(ascii)};
    }
    // Character 0 goes with every class but text, so the class has to be read before the character
    // is used.
    return {keyWord, {}, KeyClass::other, KeyMove::none, 0};
}

// Puts the name into a finished row, padded with spaces to the full column and without a
// terminating null. Being consteval, it leaves no work for run time.
template <std::size_t N>
consteval KeyNameRow named(KeyNameRow result, const char (&name)[N]) {
    // N counts the literal's terminating null, so the name itself has N - 1 characters. A name
    // that exactly fills the column is allowed; one character more stops the build.
    static_assert(N - 1 <= keyNameWidth, "key name wider than its column");
    for (std::size_t i = 0; i < keyNameWidth; ++i) {
        result.keyName[i] = i < N - 1 ? name[i] : ' ';
    }
    return result;
}

// A key that acts by its ASCII value.
template <std::size_t N> consteval KeyNameRow row(std::uint16_t keyWord, const char (&name)[N]) {
    // The low byte alone decides the class: 0x4737 (Shift 7 on the number pad) ends in 0x37 and
    // types '7', while 0x5100 (PgDn) ends in 0 and is other. Before adding a row this way, check
    // that its low byte gives the class wanted.
    return named(byAsciiValue(keyWord), name);
}

// A key that types a character its ASCII value does not say (Enter, Tab).
template <std::size_t N>
consteval KeyNameRow typing(std::uint16_t keyWord, const char (&name)[N], char character) {
    // Tab (0x0F09) and Enter (0x1C0D, 0xE00D) have low bytes below 0x20, which the ASCII rule
    // would class as other. Enter is given '\n' here, not the 0x0D of its word.
    return named({keyWord, {}, KeyClass::text, KeyMove::none, character}, name);
}

// A key that takes text away. The class must be given because the ASCII rule sees only other in
// words like 0x0E08 (Backspace), 0x5300 (Del) and 0x53E0 (Gray Delete).
template <std::size_t N>
consteval KeyNameRow removal(std::uint16_t keyWord, const char (&name)[N], KeyClass keyClass) {
    return named({keyWord, {}, keyClass, KeyMove::none, 0}, name);
}

// A key that moves the cursor; this is the one helper that yields the navigation class. Keys
// entered through row() instead, such as PgUp and Ctrl Up Arrow, stay in class other with no move.
template <std::size_t N>
consteval KeyNameRow cursorMove(std::uint16_t keyWord, const char (&name)[N], KeyMove keyMove) {
    return named({keyWord, {}, KeyClass::navigation, keyMove, 0}, name);
}

// Only the padded name is kept from this otherwise empty row, so an unknown key's name is as wide
// as a listed one.
constexpr std::array<char, keyNameWidth> unknownName = named({}, "Unknown").keyName;

} // namespace

// Grey cursor-block keys of the enhanced keyboard carry 0xE0 in the low byte, their keypad
// twins 0x00; the keypad Enter carries 0xE0 in the high byte.
constexpr std::array<KeyNameRow, 309> keyNameTable{{
    // Unshifted keys.
    row(0x011B, "Esc"),
    row(0x0231, "1"),
    row(0x0332, "2"),
    row(0x0433, "3"),
    row(0x0534, "4"),
    row(0x0635, "5"),
    row(0x0736, "6"),
    row(0x0837, "7"),
    row(0x0938, "8"),
    row(0x0A39, "9"),
    row(0x0B30, "0"),
    row(0x0C2D, "-"),
    row(0x0D3D, "="),
    removal(0x0E08, "Backspace", KeyClass::backspace),
    typing(0x0F09, "Tab", '\t'),
    row(0x1071, "q"),
    row(0x1177, "w"),
    row(0x1265, "e"),
    row(0x1372, "r"),
    row(0x1474, "t"),
    row(0x1579, "y"),
    row(0x1675, "u"),
    row(0x1769, "i"),
    row(0x186F, "o"),
    row(0x1970, "p"),
    row(0x1A5B, "["),
    row(0x1B5D, "]"),
    typing(0x1C0D, "Enter", '\n'),
    row(0x1E61, "a"),
    row(0x1F73, "s"),
    row(0x2064, "d"),
    row(0x2166, "f"),
    row(0x2267, "g"),
    row(0x2368, "h"),
    row(0x246A, "j"),
    row(0x256B, "k"),
    row(0x266C, "l"),
    row(0x273B, ";"),
    row(0x2827, "'"),
    row(0x2960, "`"),
    row(0x2B5C, "\\"),
    row(0x2C7A, "z"),
    row(0x2D78, "x"),
    row(0x2E63, "c"),
    row(0x2F76, "v"),
    row(0x3062, "b"),
    row(0x316E, "n"),
    row(0x326D, "m"),
    row(0x332C, ","),
    row(0x342E, "."),
    row(0x352F, "/"),
    row(0x372A, "Gray *"),
    row(0x3920, "Space"),
    // Function keys, the keypad, and the grey cursor block (0xE0 in the low byte).
    row(0x3B00, "F1"),
    row(0x3C00, "F2"),
    row(0x3D00, "F3"),
    row(0x3E00, "F4"),
    row(0x3F00, "F5"),
    row(0x4000, "F6"),
    row(0x4100, "F7"),
    row(0x4200, "F8"),
    row(0x4300, "F9"),
    row(0x4400, "F10"),
    row(0x8500, "F11"),
    row(0x8600, "F12"),
    cursorMove(0x4700, "Home", KeyMove::lineStart),
    cursorMove(0x4800, "Up Arrow", KeyMove::lineUp),
    row(0x4900, "PgUp"),
    row(0x4A2D, "Gray -"),
    cursorMove(0x4B00, "Left Arrow", KeyMove::left),
    row(0x4C00, "Center Key"),
    cursorMove(0x4D00, "Right Arrow", KeyMove::right),
    row(0x4E2B, "Gray +"),
    cursorMove(0x4F00, "End", KeyMove::lineEnd),
    cursorMove(0x5000, "Down Arrow", KeyMove::lineDown),
    row(0x5100, "PgDn"),
    row(0x5200, "Ins"),
    removal(0x5300, "Del", KeyClass::deleteKey),
    typing(0xE00D, "Enter (number keypad)", '\n'),
    cursorMove(0x47E0, "Gray Home", KeyMove::lineStart),
    cursorMove(0x48E0, "Gray Up Arrow", KeyMove::lineUp),
    row(0x49E0, "Gray Page Up"),
    cursorMove(0x4BE0, "Gray Left Arrow", KeyMove::left),
    cursorMove(0x4DE0, "Gray Right Arrow", KeyMove::right),
    cursorMove(0x4FE0, "Gray End", KeyMove::lineEnd),
    cursorMove(0x50E0, "Gray Down Arrow", KeyMove::lineDown),
    row(0x51E0, "Gray Page Down"),
    row(0x52E0, "Gray Insert"),
    removal(0x53E0, "Gray Delete", KeyClass::deleteKey),
    // Shifted characters.
    row(0x0221, "!"),
    row(0x0340, "@"),
    row(0x0423, "#"),
    row(0x0524, "$"),
    row(0x0625, "%"),
    row(0x075E, "^"),
    row(0x0826, "&"),
    row(0x092A, "*"),
    row(0x0A28, "("),
    row(0x0B29, ")"),
    row(0x0C5F, "_"),
    row(0x0D2B, "+"),
    row(0x0F00, "Shift Tab"),
    row(0x1051, "Q"),
    row(0x1157, "W"),
    row(0x1245, "E"),
    row(0x1352, "R"),
    row(0x1454, "T"),
    row(0x1559, "Y"),
    row(0x1655, "U"),
    row(0x1749, "I"),
    row(0x184F, "O"),
    row(0x1950, "P"),
    row(0x1A7B, "{"),
    row(0x1B7D, "}"),
    row(0x1E41, "A"),
    row(0x1F53, "S"),
    row(0x2044, "D"),
    row(0x2146, "F"),
    row(0x2247, "G"),
    row(0x2348, "H"),
    row(0x244A, "J"),
    row(0x254B, "K"),
    row(0x264C, "L"),
    row(0x273A, ":"),
    row(0x2822, "\""),
    row(0x297E, "~"),
    row(0x2B7C, "|"),
    row(0x2C5A, "Z"),
    row(0x2D58, "X"),
    row(0x2E43, "C"),
    row(0x2F56, "V"),
    row(0x3042, "B"),
    row(0x314E, "N"),
    row(0x324D, "M"),
    row(0x333C, "<"),
    row(0x343E, ">"),
    row(0x353F, "?"),
    // Shift with function and keypad keys.
    row(0x5400, "Shift F1"),
    row(0x5500, "Shift F2"),
    row(0x5600, "Shift F3"),
    row(0x5700, "Shift F4"),
    row(0x5800, "Shift F5"),
    row(0x5900, "Shift F6"),
    row(0x5A00, "Shift F7"),
    row(0x5B00, "Shift F8"),
    row(0x5C00, "Shift F9"),
    row(0x5D00, "Shift F10"),
    row(0x8700, "Shift F11"),
    row(0x8800, "Shift F12"),
    row(0x4737, "Shift 7 (number pad)"),
    row(0x4838, "Shift 8 (number pad)"),
    row(0x4939, "Shift 9 (number pad)"),
    row(0x4B34, "Shift 4 (number pad)"),
    row(0x4C35, "Shift 5 (number pad)"),
    row(0x4D36, "Shift 6 (number pad)"),
    row(0x4F31, "Shift 1 (number pad)"),
    row(0x5032, "Shift 2 (number pad)"),
    row(0x5133, "Shift 3 (number pad)"),
    row(0x5230, "Shift 0 (number pad)"),
    row(0x532E, "Shift . (number pad)"),
    // Ctrl combinations.
    row(0x0C1F, "Ctrl -"),
    row(0x0E7F, "Ctrl Backspace"),
    row(0x9400, "Ctrl Tab"),
    row(0x1011, "Ctrl Q"),
    row(0x1117, "Ctrl W"),
    row(0x1205, "Ctrl E"),
    row(0x1312, "Ctrl R"),
    row(0x1414, "Ctrl T"),
    row(0x1519, "Ctrl Y"),
    row(0x1615, "Ctrl U"),
    row(0x1709, "Ctrl I"),
    row(0x180F, "Ctrl O"),
    row(0x1910, "Ctrl P"),
    row(0x1A1B, "Ctrl ["),
    row(0x1B1D, "Ctrl ]"),
    row(0x1E01, "Ctrl A"),
    row(0x1F13, "Ctrl S"),
    row(0x2004, "Ctrl D"),
    row(0x2106, "Ctrl F"),
    row(0x2207, "Ctrl G"),
    row(0x2308, "Ctrl H"),
    row(0x240A, "Ctrl J"),
    row(0x250B, "Ctrl K"),
    row(0x260C, "Ctrl L"),
    row(0x2B1C, "Ctrl \\"),
    row(0x2C1A, "Ctrl Z"),
    row(0x2D18, "Ctrl X"),
    row(0x2E03, "Ctrl C"),
    row(0x2F16, "Ctrl V"),
    row(0x3002, "Ctrl B"),
    row(0x310E, "Ctrl N"),
    row(0x320D, "Ctrl M"),
    row(0x9600, "Ctrl Gray *"),
    row(0x5E00, "Ctrl F1"),
    row(0x5F00, "Ctrl F2"),
    row(0x6000, "Ctrl F3"),
    row(0x6100, "Ctrl F4"),
    row(0x6200, "Ctrl F5"),
    row(0x6300, "Ctrl F6"),
    row(0x6400, "Ctrl F7"),
    row(0x6500, "Ctrl F8"),
    row(0x6600, "Ctrl F9"),
    row(0x6700, "Ctrl F10"),
    row(0x8900, "Ctrl F11"),
    row(0x8A00, "Ctrl F12"),
    cursorMove(0x7700, "Ctrl Home", KeyMove::textStart),
    row(0x8D00, "Ctrl Up Arrow"),
    row(0x8400, "Ctrl PgUp"),
    row(0x8E00, "Ctrl Gray -"),
    cursorMove(0x7300, "Ctrl Left Arrow", KeyMove::wordLeft),
    row(0x8F00, "Ctrl 5 (number pad)"),
    cursorMove(0x7400, "Ctrl Right Arrow", KeyMove::wordRight),
    row(0x9000, "Ctrl Gray +"),
    cursorMove(0x7500, "Ctrl End", KeyMove::textEnd),
    row(0x9100, "Ctrl Down Arrow"),
    row(0x7600, "Ctrl PgDn"),
    row(0x9200, "Ctrl Ins"),
    row(0x9300, "Ctrl Del"),
    row(0x1C0A, "Ctrl Enter"),
    row(0xE00A, "Ctrl Enter (number pad)"),
    row(0x9500, "Ctrl ,  (number pad)"),
    row(0x7200, "Ctrl PrtSc"),
    cursorMove(0x77E0, "Ctrl Gray Home", KeyMove::textStart),
    row(0x8DE0, "Ctrl Gray Up Arrow"),
    row(0x84E0, "Ctrl Gray Page Up"),
    cursorMove(0x73E0, "Ctrl Gray Left Arrow", KeyMove::wordLeft),
    cursorMove(0x74E0, "Ctrl Gray Right Arrow", KeyMove::wordRight),
    cursorMove(0x75E0, "Ctrl Gray End", KeyMove::textEnd),
    row(0x91E0, "Ctrl Gray Down Arrow"),
    row(0x76E0, "Ctrl Gray Page Down"),
    row(0x92E0, "Ctrl Gray Insert"),
    row(0x93E0, "Ctrl Gray Delete"),
    // Alt combinations.
    row(0x0100, "Alt Esc"),
    row(0x7800, "Alt 1"),
    row(0x7900, "Alt 2"),
    row(0x7A00, "Alt 3"),
    row(0x7B00, "Alt 4"),
    row(0x7C00, "Alt 5"),
    row(0x7D00, "Alt 6"),
    row(0x7E00, "Alt 7"),
    row(0x7F00, "Alt 8"),
    row(0x8000, "Alt 9"),
    row(0x8100, "Alt 0"),
    row(0x8200, "Alt -"),
    row(0x8300, "Alt ="),
    row(0x0E00, "Alt Backspace"),
    row(0xA500, "Alt Tab"),
    row(0x1000, "Alt Q"),
    row(0x1100, "Alt W"),
    row(0x1200, "Alt E"),
    row(0x1300, "Alt R"),
    row(0x1400, "Alt T"),
    row(0x1500, "Alt Y"),
    row(0x1600, "Alt U"),
    row(0x1700, "Alt I"),
    row(0x1800, "Alt O"),
    row(0x1900, "Alt P"),
    row(0x1A00, "Alt ["),
    row(0x1B00, "Alt ]"),
    row(0x1C00, "Alt Enter"),
    row(0x1E00, "Alt A"),
    row(0x1F00, "Alt S"),
    row(0x2000, "Alt D"),
    row(0x2100, "Alt F"),
    row(0x2200, "Alt G"),
    row(0x2300, "Alt H"),
    row(0x2400, "Alt J"),
    row(0x2500, "Alt K"),
    row(0x2600, "Alt L"),
    row(0x2700, "Alt ;"),
    row(0x2800, "Alt '"),
    row(0x2900, "Alt `"),
    row(0x2B00, "Alt \\"),
    row(0x2C00, "Alt Z"),
    row(0x2D00, "Alt X"),
    row(0x2E00, "Alt C"),
    row(0x2F00, "Alt V"),
    row(0x3000, "Alt B"),
    row(0x3100, "Alt N"),
    row(0x3200, "Alt M"),
    row(0x3300, "Alt ,"),
    row(0x3400, "Alt ."),
    row(0x3500, "Alt /"),
    row(0x3700, "Alt Gray *"),
    row(0x6800, "Alt F1"),
    row(0x6900, "Alt F2"),
    row(0x6A00, "Alt F3"),
    row(0x6B00, "Alt F4"),
    row(0x6C00, "Alt F5"),
    row(0x6D00, "Alt F6"),
    row(0x6E00, "Alt F7"),
    row(0x6F00, "Alt F8"),
    row(0x7000, "Alt F9"),
    row(0x7100, "Alt F10"),
    row(0x8B00, "Alt F11"),
    row(0x8C00, "Alt F12"),
    row(0x4A00, "Alt Gray -"),
    row(0x4E00, "Alt Gray +"),
    row(0xA600, "Alt Enter (number pad)"),
    row(0x9700, "Alt Gray Home"),
    row(0x9800, "Alt Gray Up Arrow"),
    row(0x9900, "Alt Gray Page Up"),
    row(0x9B00, "Alt Gray Left Arrow"),
    row(0x9D00, "Alt Gray Right Arrow"),
    row(0x9F00, "Alt Gray End"),
    row(0xA000, "Alt Gray Down Arrow"),
    row(0xA100, "Alt Gray Page Down"),
    row(0xA200, "Alt Gray Insert"),
    row(0xA300, "Alt Gray Delete"),
}};

namespace {

// The table's rows ordered by keystroke word, with where each scan code's rows begin: a
// lookup then compares only the few rows of one scan code instead of scanning up to 309.
// Words are unique, so the row found is the table's first match.
struct WordIndex {
    std::uint16_t keyWord;
    // The row's position in keyNameTable; 16 bits are ample for its 309 rows.
    std::uint16_t row;
};

constexpr std::size_t rowCount = keyNameTable.size();
using WordIndexArray = std::array<WordIndex, rowCount>;

// Each word is paired with its table position before sorting, so the table itself can stay grouped
// for reading and new rows may go anywhere in it.
consteval WordIndexArray sortedByWord() {
    WordIndexArray index{};
    for (std::size_t i = 0; i != rowCount; ++i) {
        index[i] = {keyNameTable[i].keyWord, static_cast<std::uint16_t>(i)};
    }
    std::sort(index.begin(), index.end(),
              [](const WordIndex& a, const WordIndex& b) { return a.keyWord < b.keyWord; });
    return index;
}

constexpr WordIndexArray wordIndex = sortedByWord();

// Sorting brings equal words side by side, so comparing neighbours finds every duplicate.
// std::sort does not keep equal elements in their first order, so without this check a repeated
// word could resolve to either row.
static_assert(std::adjacent_find(wordIndex.begin(), wordIndex.end(),
                                 [](const WordIndex& a, const WordIndex& b) {
                                     return a.keyWord == b.keyWord;
                                 }) == wordIndex.end(),
              "two rows name the same keystroke word");

// firstOfScanCode[s] to firstOfScanCode[s + 1]: the rows of scan code s in wordIndex.
consteval std::array<std::uint16_t, 257> scanCodeStarts() {
    // One entry more than the 256 scan codes, so that s + 1 is a valid index for scan code 0xFF
    // too. That last entry equals rowCount, since every word's high byte is below 256.
    std::array<std::uint16_t, 257> first{};
    std::size_t at = 0;
    for (std::size_t scanCode = 0; scanCode != first.size(); ++scanCode) {
        // `at` only moves forward, so one pass over the index serves all scan codes. No word has
        // high byte 0 and two have 0x01 (0x0100 and 0x011B), so the first entries are 0, 0, 2. A
        // scan code without rows gets the same start as the next one, which makes its range empty.
        while (at != rowCount && (wordIndex[at].keyWord >> 8) < scanCode) {
            ++at;
        }
        first[scanCode] = static_cast<std::uint16_t>(at);
    }
    return first;
}

constexpr std::array<std::uint16_t, 257> firstOfScanCode = scanCodeStarts();

} // namespace

namespace {

// The table's row for `keyWord`, or none.
const KeyNameRow* rowOf(std::uint16_t keyWord) {
    const unsigned scanCode = keyWord >> 8;
    // For 0x1071 the range holds 0x1000, 0x1011, 0x1051 and 0x1071, and the fourth comparison
    // matches. An empty range skips the loop and gives null.
    for (std::size_t i = firstOfScanCode[scanCode]; i < firstOfScanCode[scanCode + 1]; ++i) {
        if (wordIndex[i].keyWord == keyWord) {
            return &keyNameTable[wordIndex[i].row];
        }
    }
    return nullptr;
}

} // namespace

// The view is always keyNameWidth characters long, trailing spaces included, and has no null after
// the name to stop at. It points into constant tables, so it stays valid and nothing is allocated.
std::string_view lookupKeyName(std::uint16_t keyWord) {
    const KeyNameRow* found = rowOf(keyWord);
    return {found != nullptr ? found->keyName.data() : unknownName.data(), keyNameWidth};
}

KeyInfo lookupKey(std::uint16_t keyWord) {
    if (const KeyNameRow* found = rowOf(keyWord)) {
        // The final true tells a listed key from one classed by the fallback rule, which gets
        // false below.
        return {{found->keyName.data(), keyNameWidth}, {found->keyClass, found->move, found->character, true}};
    }
    // An unlisted word can still type: 0x0041 has no row, yet it comes back as text with the
    // character 'A'. The name is taken from unknownName because the local row's own name is blank
    // and would be gone after the return.
    const KeyNameRow rule = byAsciiValue(keyWord);
    return {{unknownName.data(), keyNameWidth}, {rule.keyClass, rule.move, rule.character, false}};
}

namespace {

// One action for each possible keystroke word, indexed by the word itself, so reading one needs
// neither a search nor a bounds check.
struct ActionTable {
    std::array<KeyAction, 65536> actions;
    ActionTable() : actions() {
        // The counter is wider than the word on purpose: a 16-bit one would wrap from 65535 to 0
        // and never reach the end. Filling through lookupKey keeps this array in agreement with
        // single lookups, fallback rule included.
        for (std::size_t word = 0; word < actions.size(); ++word) {
            actions[word] = lookupKey(static_cast<std::uint16_t>(word)).action;
        }
    }
};

} // namespace

// The first call builds the whole array and later calls return the same pointer; initialization of
// a local static is thread-safe in C++. Fetch the pointer once before a loop over entries, and
// index it with a 16-bit word only.
const KeyAction* keyActions() {
    static const ActionTable table;
    return table.actions.data();
}

std::string_view keyClassName(KeyClass keyClass) {
    // There is no default label, so compilers that warn about unhandled enumerators can point here
    // when a class is added. The return after the switch covers a value outside the enumeration.
    switch (keyClass) {
    case KeyClass::text: return "text";
    case KeyClass::backspace: return "backspace";
    case KeyClass::deleteKey: return "delete";
    case KeyClass::navigation: return "navigation";
    case KeyClass::other: return "other";
    }
    return "other";
}

} // namespace typvue
