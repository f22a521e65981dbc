/*
 * Applies each edit directly to one string and a byte index into it, the cursor, finding lines and
 * words by scanning, so there is no cached state to keep in step. The cursor must not exceed the
 * text's length on entry, and every case keeps it so. An edit with nowhere to go changes nothing.
 */
#include "plain_text.h"

#include <algorithm>

namespace support {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Searches back from p - 1, since a newline at p ends p's own line. Position 0 is handled apart
// because p - 1 would wrap and search the whole string.
std::size_t lineStart(const std::string& s, std::size_t p) {
    const std::size_t nl = p == 0 ? std::string::npos : s.rfind('\n', p - 1);
    return nl == std::string::npos ? 0 : nl + 1;
}

std::size_t lineEnd(const std::string& s, std::size_t p) {
    const std::size_t nl = s.find('\n', p);
    return nl == std::string::npos ? s.size() : nl;
}

} // namespace

void apply(PlainText& p, Edit edit, char c) {
    std::string& s = p.text;
    std::size_t& at = p.cursor;
    switch (edit) {
    case Edit::insert:
        s.insert(at++, 1, c);
        break;
    case Edit::backspace:
        if (at > 0) {
            s.erase(--at, 1);
        }
        break;
    case Edit::del:
        if (at < s.size()) {
            s.erase(at, 1);
        }
        break;
    case Edit::left:
        at -= at > 0 ? 1u : 0u;
        break;
    case Edit::right:
        at += at < s.size() ? 1u : 0u;
        break;
    case Edit::home:
        at = lineStart(s, at);
        break;
    case Edit::end:
        at = lineEnd(s, at);
        break;
    case Edit::up: {
        const std::size_t start = lineStart(s, at);
        if (start > 0) {
            // start - 1 is the newline that ends the line above. In "abc\nde" at 6, start is 4 and
            // the column 2, so the cursor goes to 2.
            const std::size_t previous = lineStart(s, start - 1);
            at = previous + std::min(at - start, start - 1 - previous);
        }
        break;
    }
    case Edit::down: {
        const std::size_t end = lineEnd(s, at);
        if (end < s.size()) {
            // The column is cut to the next line's length: in "abcd\nxy" at 3, end is 4 and the
            // cursor goes to 5 + min(3, 2) = 7.
            at = end + 1 + std::min(at - lineStart(s, at), lineEnd(s, end + 1) - end - 1);
        }
        break;
    }
    case Edit::wordLeft:
        while (at > 0 && isSpace(s[at - 1])) {
            --at;
        }
        while (at > 0 && !isSpace(s[at - 1])) {
            --at;
        }
        break;
    case Edit::wordRight:
        while (at < s.size() && !isSpace(s[at])) {
            ++at;
        }
        while (at < s.size() && isSpace(s[at])) {
            ++at;
        }
        break;
    case Edit::textStart:
        at = 0;
        break;
    case Edit::textEnd:
        at = s.size();
        break;
    }
}

} // namespace support
