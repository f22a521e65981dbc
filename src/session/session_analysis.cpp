#include "session/session_analysis.h"

#include "clock/clock_text.h"

#include <algorithm>
#include <cmath>

namespace typvue {

namespace {

void navigate(TextModel& text, KeyMove move) {
    switch (move) {
    case KeyMove::left: moveLeft(text); break;
    case KeyMove::right: moveRight(text); break;
    case KeyMove::lineUp: moveLineUp(text); break;
    case KeyMove::lineDown: moveLineDown(text); break;
    case KeyMove::lineStart: moveLineStart(text); break;
    case KeyMove::lineEnd: moveLineEnd(text); break;
    case KeyMove::wordLeft: moveWordLeft(text); break;
    case KeyMove::wordRight: moveWordRight(text); break;
    case KeyMove::textStart: moveTextStart(text); break;
    case KeyMove::textEnd: moveTextEnd(text); break;
    case KeyMove::none: break;
    }
}

std::uint64_t nearestRank(std::uint64_t percent, std::uint64_t count) {
    return (percent * count + 99) / 100;
}

// An interval is a pause when its seconds, in double precision, reach the threshold; the
// division only grows with the ticks, so the least such tick count decides. The product is
// at most an hour's ticks, so the estimate is within a tick or two of it.
std::uint32_t leastPauseTicks(double thresholdSeconds) {
    auto ticks = static_cast<std::uint32_t>(std::ceil(thresholdSeconds * ticksPerSecond));
    while (secondsOf(ticks) < thresholdSeconds) {
        ++ticks;
    }
    while (ticks > 0 && secondsOf(ticks - 1) >= thresholdSeconds) {
        --ticks;
    }
    return ticks;
}

} // namespace

bool validPauseSeconds(double seconds) {
    return std::isfinite(seconds) && seconds >= minPauseSeconds && seconds <= maxPauseSeconds;
}

std::uint32_t ticksBetween(std::uint32_t previous, std::uint32_t current) {
    if (current >= previous) {
        return current - previous;
    }
    const std::uint64_t wrapped = std::uint64_t{current} + ticksPerDay;
    return wrapped > previous ? static_cast<std::uint32_t>(wrapped - previous) : 0;
}

double secondsOf(std::uint64_t ticks) {
    return static_cast<double>(ticks) / ticksPerSecond;
}

LogHeader SessionAnalysis::header() const {
    LogHeader result = header_;
    result.creatorText = creator_;
    return result;
}

std::uint32_t SessionAnalysis::intervalAtRank(std::uint64_t rank) const {
    std::uint64_t seen = 0;
    for (std::size_t ticks = 0; ticks < intervalsPerTick_.size(); ++ticks) {
        seen += intervalsPerTick_[ticks];
        if (seen >= rank) {
            return static_cast<std::uint32_t>(ticks);
        }
    }
    return 0;
}

AnalysisStart startAnalysis(SessionAnalysis& a, const LogHeader& header, const AnalysisOptions& options) {
    if (!validPauseSeconds(options.pauseThresholdSeconds)) {
        return AnalysisStart::thresholdOutOfRange;
    }
    if (options.slices > maxSlices) {
        return AnalysisStart::slicesOutOfRange;
    }
    a.options_ = options;
    a.pauseTicksAtLeast_ = leastPauseTicks(options.pauseThresholdSeconds);
    a.intervalsPerTick_.assign(a.pauseTicksAtLeast_, 0);
    a.header_ = header;
    a.header_.creatorText = {};
    a.creator_ = std::string(header.creatorText);
    if (options.keepSegments) {
        a.segments_.emplace_back();
    }
    startMeasures(a.measures_, {.slices = options.slices, .keepRevisionTexts = options.keepRevisionTexts},
                  a.pauseTicksAtLeast_);
    return AnalysisStart::started;
}

void analyzeEntry(SessionAnalysis& a, const LogEntry& entry, EntryEffect& effect) {
    effect = {};
    if (isComment(entry)) {
        ++a.comments_;
        effect.entry = a.keystrokes_ + a.comments_;
        effect.elapsedTicks = a.totalTicks_;
        if (a.options_.keepSegments) {
            a.segments_.push_back({.comment = std::string(entry.commentText)});
        }
    } else {
        effect.keystroke = true;
        const std::uint16_t keyWord = entry.record.keyWord;
        Segment* segment = a.options_.keepSegments ? &a.segments_.back() : nullptr;
        if (a.keystrokes_ > 0) {
            const std::uint32_t d = ticksBetween(a.previousTicks_, entry.tickCount);
            effect.interval = d;
            a.totalTicks_ += d;
            if (d >= a.pauseTicksAtLeast_) {
                effect.pause = true;
                ++a.pauses_;
                a.pauseTicks_ += d;
                if (d > a.longestPauseTicks_ || a.pauses_ == 1) {
                    a.longestPauseTicks_ = d;
                    a.longestPauseEndTicks_ = entry.tickCount;
                }
                a.currentBurst_ = 0;
            } else {
                ++a.intervals_;
                a.intervalTicksTotal_ += d;
                ++a.intervalsPerTick_[d];
            }
            if (segment != nullptr && segment->keystrokes > 0) {
                segment->typingTicks += d;
            }
        }
        ++a.keystrokes_;
        ++a.currentBurst_;
        a.longestBurst_ = std::max(a.longestBurst_, a.currentBurst_);
        a.previousTicks_ = entry.tickCount;
        if (segment != nullptr) {
            if (segment->keystrokes == 0) {
                segment->firstTicks = entry.tickCount;
            }
            ++segment->keystrokes;
            segment->lastTicks = entry.tickCount;
        }

        if (a.keyCounts_[keyWord]++ == 0) {
            a.wordsTyped_.push_back(keyWord);
        }
        effect.action = keyAction(keyWord);
        a.unknownKeystrokes_ += effect.action.known ? 0u : 1u;
        ++a.classCounts_[static_cast<std::size_t>(effect.action.keyClass)];
        effect.entry = a.keystrokes_ + a.comments_;
        effect.elapsedTicks = a.totalTicks_;
        KeystrokeBefore before{.cursor = a.text_.cursor, .length = a.text_.length, .tickCount = entry.tickCount};
        const PauseLocation location =
            locateKeystroke(a.measures_, a.text_, effect.action.keyClass, effect.action.character);
        switch (effect.action.keyClass) {
        case KeyClass::text:
            if (segment != nullptr) {
                ++segment->textKeys;
            }
            insertCharacter(a.text_, effect.action.character);
            break;
        case KeyClass::backspace:
            if (a.options_.keepRevisionTexts && a.text_.cursor > 0) {
                before.removedCharacter = characterAt(a.text_, a.text_.cursor - 1);
            }
            effect.removed = removeBeforeCursor(a.text_);
            break;
        case KeyClass::deleteKey:
            if (a.options_.keepRevisionTexts) {
                before.removedCharacter = characterAt(a.text_, a.text_.cursor);
            }
            effect.removed = removeAtCursor(a.text_);
            break;
        case KeyClass::navigation:
            navigate(a.text_, effect.action.move);
            break;
        case KeyClass::other:
            break;
        }
        a.removedCharacters_ += effect.removed ? 1u : 0u;
        measureKeystroke(a.measures_, before, location, effect);
    }
    effect.typedCharacters = a.keystrokesOf(KeyClass::text);
    effect.textLength = a.text_.length;
}

AnalysisEnd finishAnalysis(SessionAnalysis& a) {
    EntryEffect events;
    finishMeasures(a.measures_, a.totalTicks_, events);
    return {events.burstEnded, events.revisionEnded, a.measures_.record.lost};
}

SessionFigures sessionFigures(const SessionAnalysis& a) {
    SessionFigures f;
    const std::uint64_t totalTicks = a.typingTicks();
    f.typingSeconds = secondsOf(totalTicks);
    f.activeSeconds = secondsOf(totalTicks - a.pauseTicks());
    f.textCharacters = a.text().length;
    f.textLines = a.text().length == 0 ? 0 : a.text().newlines + 1;
    if (totalTicks > 0) {
        const double minutes = secondsOf(totalTicks) / 60.0;
        f.keystrokesPerMinute = static_cast<double>(a.keystrokes()) / minutes;
        f.wpmTyped = static_cast<double>(a.keystrokesOf(KeyClass::text)) / 5.0 / minutes;
        f.wpmKept = static_cast<double>(f.textCharacters) / 5.0 / minutes;
    }
    f.pauseSeconds = secondsOf(a.pauseTicks());
    f.longestPauseSeconds = secondsOf(a.longestPauseTicks());
    if (a.pauses() > 0) {
        f.longestPauseAt = a.longestPauseEndTicks();
    }
    f.bursts = a.keystrokes() == 0 ? 0 : a.pauses() + 1;
    if (f.bursts > 0) {
        f.meanBurstKeystrokes = static_cast<double>(a.keystrokes()) / static_cast<double>(f.bursts);
    }
    if (a.intervals() > 0) {
        f.medianIntervalSeconds = secondsOf(a.intervalAtRank(nearestRank(50, a.intervals())));
        f.p90IntervalSeconds = secondsOf(a.intervalAtRank(nearestRank(90, a.intervals())));
        f.meanIntervalSeconds = secondsOf(a.intervalTicksTotal()) / static_cast<double>(a.intervals());
    }
    if (const std::uint64_t typed = a.keystrokesOf(KeyClass::text); typed > 0) {
        f.productProcessRatio = static_cast<double>(f.textCharacters) / static_cast<double>(typed);
    }
    return f;
}

} // namespace typvue
