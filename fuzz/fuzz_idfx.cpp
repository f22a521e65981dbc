// Fuzz target of the IDFX reader alone, with expat under the fuzzer: every input is a file. It
// is read whole in one piece, then from a memory file in blocks of a size the input picks, and
// both readings must agree record for record and on every count and error: where a block
// ends changes nothing. Every record must be what the reader promises: UTF-8 text, the fields
// its kind needs, numbers that are not negative; and the error's words must name it.
#include "fuzz_common.h"

#include "log/idfx_reader.h"
#include "stats/output_registry.h"
#include "stats/stats_pipeline.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using fuzzing::fail;

namespace {

// Any well-formed UTF-8, four-byte characters included: expat hands out nothing else.
bool wellFormedUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80             ? 1
                                   : (lead >> 5) == 0x6    ? 2
                                   : (lead >> 4) == 0xE    ? 3
                                   : (lead >> 3) == 0x1E   ? 4
                                                           : 0;
        if (length == 0 || i + length > text.size() || (length == 2 && lead < 0xC2)) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

void checkRecord(const typvue::IdfxRecord& record) {
    for (const std::string* text : {&record.id, &record.key, &record.value, &record.text}) {
        if (!wellFormedUtf8(*text)) {
            fail("a record's text is not UTF-8");
        }
    }
    for (const auto* number : {&record.startTime, &record.endTime, &record.position,
                               &record.documentLength, &record.start, &record.end}) {
        if (number->has_value() && **number < 0) {
            fail("a negative number");
        }
    }
    using typvue::IdfxRecordKind;
    if ((record.kind == IdfxRecordKind::keyboard && !record.startTime) ||
        (record.kind == IdfxRecordKind::replacement && (!record.start || !record.end)) ||
        (record.kind == IdfxRecordKind::insert && !record.position)) {
        fail("a record without a field its kind needs");
    }
    if (record.line == 0) {
        fail("a record on line 0");
    }
}

void checkSame(const typvue::IdfxStatus& a, const typvue::IdfxStatus& b) {
    const struct {
        const char* name;
        bool same;
    } fields[] = {
        {"error", a.error == b.error},
        {"line", a.line == b.line},
        {"detail", a.detail == b.detail && a.event == b.event},
        {"events", a.events == b.events},
        {"strayBytes", a.strayBytes == b.strayBytes},
        {"byteOrderMark", a.byteOrderMark == b.byteOrderMark},
        {"controlReferences", a.controlReferences == b.controlReferences},
        {"ignoredEvents", a.ignoredEvents == b.ignoredEvents},
    };
    for (const auto& field : fields) {
        if (!field.same) {
            fail(std::string("the reading in blocks differs from the whole one in ") + field.name +
                 ": " + typvue::idfxErrorText(a) + " / " + typvue::idfxErrorText(b));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { // NOLINT(readability-identifier-naming)
    static const int inputFile = fuzzing::memoryFile("idfx-input");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<typvue::IdfxRecord> whole;
    typvue::IdfxParser parser;
    parser.feed(bytes, true, whole);
    const typvue::IdfxStatus& status = parser.status();
    std::uint64_t events = 0;
    for (const auto& record : whole) {
        checkRecord(record);
        events += record.kind == typvue::IdfxRecordKind::meta ? 0 : 1;
    }
    std::uint64_t ignored = 0;
    for (const auto& [type, count] : status.ignoredEvents) {
        ignored += count;
        if (!wellFormedUtf8(type) || count == 0) {
            fail("an ignored type that is not UTF-8, or counted 0 times");
        }
    }
    if (events + ignored != status.events || status.ignoredEvents.size() > typvue::maxIgnoredTypes) {
        fail("the events counted are not the events read");
    }
    if ((status.error == typvue::IdfxError::none) != typvue::idfxErrorText(status).empty()) {
        fail("an error without words, or words without an error");
    }
    if (status.error != typvue::IdfxError::none && status.line == 0) {
        fail("an error on line 0");
    }
    if (status.strayBytes + (status.byteOrderMark ? 3 : 0) > size) {
        fail("more bytes skipped than the input holds");
    }

    // The format's test, on a name the input picks and its first bytes.
    const bool named = size > 0 && (data[0] & 1U) != 0;
    const bool idfx = typvue::isIdfxLog(named ? "session.IdFx" : "session.log", bytes.substr(0, 8));
    if (named && !idfx) {
        fail("a name ending in .idfx is not taken as IDFX");
    }

    // The same bytes from a file, in blocks of 1 to 64 bytes, or 4 KiB.
    fuzzing::fillFile(inputFile, data, size);
    const std::size_t blockSize = size == 0 ? 1 : data[size - 1] < 0xF0 ? 1 + data[size - 1] % 64 : 4096;
    std::vector<char> block(blockSize);
    typvue::IdfxReader reader{inputFile, block};
    typvue::IdfxRecord record;
    std::size_t at = 0;
    while (typvue::readIdfxRecord(reader, record)) {
        if (at >= whole.size() || !(record == whole[at])) {
            fail("a record read in blocks differs from the whole reading's");
        }
        ++at;
    }
    if (at != whole.size()) {
        fail("the reading in blocks has fewer records");
    }
    checkSame(status, reader.parser.status());

    // The log through the pipeline as typvue-stats reads it, into an output of one log and a
    // table the input picks: the entries' edits must fit every output's model of the text.
    static const int outputFile = fuzzing::memoryFile("idfx-output");
    lseek(inputFile, 0, SEEK_SET);
    const auto entries = std::make_unique<typvue::IdfxEntries>();
    static const auto analysis = std::make_unique<typvue::SessionAnalysis>();
    static typvue::OutputBuffer out;
    entries->reader.fd = inputFile;
    entries->reader.block = block;
    fuzzing::fillFile(outputFile, data, 0);
    out = typvue::OutputBuffer{};
    out.fd = outputFile;
    const typvue::SinkSetting setting{.out = &out,
                                      .outFd = outputFile,
                                      .errFd = -1,
                                      .path = "-",
                                      .table = static_cast<typvue::TableKind>(size % typvue::tableNames.size()),
                                      .slices = static_cast<std::uint32_t>(1 + size % 7)};
    // One output an input, picked by its size, so that the target keeps its pace.
    std::vector<const typvue::OutputRow*> rows;
    for (const typvue::OutputRow& row : typvue::outputRows()) {
        if (row.make != nullptr) {
            rows.push_back(&row);
        }
    }
    const std::unique_ptr<typvue::OutputSink> made = rows[size / 3 % rows.size()]->make(setting);
    typvue::OutputSink* const sinks[] = {made.get()};
    const typvue::PipelineRun run = typvue::runPipeline(*entries, {.slices = setting.slices}, sinks, *analysis);
    typvue::flush(out);
    if (!run.started || run.entries > status.events) {
        fail("the pipeline did not start, or took more entries than the log has events");
    }
    if (entries->reader.parser.status().error != status.error) {
        fail("the pipeline's reading ended otherwise than the reader's");
    }
    if (analysis->text().cursor > analysis->text().length) {
        fail("the cursor stands beyond the text");
    }
    return 0;
}
