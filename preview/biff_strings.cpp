/*
 * Decodes the string forms found in BIFF records. ReadShortString, ReadLongString and
 * ReadByteCountedNarrowString read from one contiguous buffer and clamp their character count to
 * the bytes available, so a short buffer gives a truncated string. ReadSharedStrings walks a
 * shared-string table spread over several segments, using SegmentCursor and ReadCharacters. There,
 * a string may break at a segment boundary and resume after a fresh option byte that sets its new
 * width. Each character is widened to char16_t, from one byte for narrow text or two little-endian
 * bytes for wide text.
 */
#include "preview/biff_strings.h"

#include <algorithm>

#include "common/little_endian.h"

namespace tabulon {
namespace {

// Reads across the segments of a continued record as one byte sequence, except for string
// characters, whose continuation carries its own option byte (see ReadCharacters).
class SegmentCursor {
public:
    explicit SegmentCursor(const std::vector<ByteSpan>& segments) : segments_(segments) {
        // remaining_ starts as the total of all segment sizes and drops with every byte advanced
        // past or skipped.
        for (const ByteSpan& span : segments_) remaining_ += span.size;
    }

    size_t Remaining() const { return remaining_; }
    size_t AvailableHere() const { return index_ < segments_.size() ? segments_[index_].size - offset_ : 0; }
    // Valid only while AvailableHere() is nonzero.
    const uint8_t* Here() const { return segments_[index_].data + offset_; }

    // Moves to the start of the next segment that still has bytes; false when none is left.
    bool NextSegment() {
        // The unread rest of the segment being left is subtracted, so Remaining stays the count of
        // bytes not yet passed.
        if (index_ < segments_.size()) remaining_ -= AvailableHere();
        offset_ = 0;
        ++index_;
        while (index_ < segments_.size() && segments_[index_].size == 0) ++index_;
        return index_ < segments_.size();
    }

    void Advance(size_t count) {  // within the current segment; count <= AvailableHere()
        offset_ += count;
        remaining_ -= count;
    }

    bool ReadByte(uint8_t& value) {
        // This loop covers a current segment that is used up; NextSegment itself skips any empty
        // ones.
        while (AvailableHere() == 0)
            if (!NextSegment()) return false;
        value = *Here();
        Advance(1);
        return true;
    }

    bool ReadU16(uint16_t& value) {
        uint8_t low = 0, high = 0;
        if (!ReadByte(low) || !ReadByte(high)) return false;
        // Low byte first: bytes 0x34 then 0x12 give 0x1234.
        value = static_cast<uint16_t>(low | (high << 8));
        return true;
    }

    bool ReadU32(uint32_t& value) {
        uint16_t low = 0, high = 0;
        if (!ReadU16(low) || !ReadU16(high)) return false;
        value = uint32_t(low) | (uint32_t(high) << 16);
        return true;
    }

    // Skips bytes across segments; false (at the end) when fewer are left.
    bool Skip(uint64_t count) {
        // Asking for more than is left moves past every segment and leaves Remaining at 0.
        if (count > remaining_) {
            while (NextSegment()) {
            }
            remaining_ = 0;
            return false;
        }
        while (count > 0) {
            while (AvailableHere() == 0) NextSegment();
            size_t step = static_cast<size_t>(std::min<uint64_t>(count, AvailableHere()));
            Advance(step);
            count -= step;
        }
        return true;
    }

private:
    const std::vector<ByteSpan>& segments_;
    size_t index_ = 0;
    size_t offset_ = 0;
    size_t remaining_ = 0;
};

// Option-byte flags. kHighByte marks 16-bit characters, kRich means a 2-byte run count follows,
// and kExtended means a 4-byte size follows.
constexpr uint8_t kHighByte = 0x01;
constexpr uint8_t kExtended = 0x04;
constexpr uint8_t kRich = 0x08;

// Reads `count` characters starting with the given width; keeps them when `keep`. False when the
// characters run past the data.
bool ReadCharacters(SegmentCursor& cursor, size_t count, bool wide, bool keep, std::u16string& text) {
    if (keep) text.reserve(count);
    while (count > 0) {
        // At a segment boundary, the continuation begins with its own option byte, whose kHighByte
        // flag sets the width from there on. A string can therefore switch between 8-bit and
        // 16-bit characters partway through.
        if (cursor.AvailableHere() == 0) {
            uint8_t option = 0;
            if (!cursor.NextSegment() || !cursor.ReadByte(option)) return false;
            wide = (option & kHighByte) != 0;
            continue;
        }
        size_t width = wide ? 2 : 1;
        // Takes as many whole characters as the segment holds: 5 bytes left at width 2 gives 2
        // characters.
        size_t take = std::min(count, cursor.AvailableHere() / width);
        if (take == 0) {  // half a 16-bit character at a segment's end: the data is damaged
            // The lone byte is dropped, so the next pass reads the following segment's option
            // byte.
            cursor.Advance(cursor.AvailableHere());
            continue;
        }
        if (keep) {
            const uint8_t* p = cursor.Here();
            for (size_t i = 0; i < take; ++i)
                text.push_back(wide ? static_cast<char16_t>(LoadU16(p + 2 * i)) : static_cast<char16_t>(p[i]));
        }
        cursor.Advance(take * width);
        count -= take;
    }
    return true;
}

}  // namespace

std::u16string ReadShortString(const uint8_t* data, size_t available, size_t maxCharacters) {
    std::u16string text;
    if (available < 2) return text;
    // The first byte is the character count and the second is the option byte; the characters
    // start at offset 2.
    size_t count = data[0];
    bool wide = (data[1] & kHighByte) != 0;
    size_t width = wide ? 2 : 1;
    // For example, a count of 10, wide, with 12 bytes available gives (12-2)/2 = 5 characters,
    // further capped by maxCharacters.
    count = std::min({count, (available - 2) / width, maxCharacters});
    text.reserve(count);
    for (size_t i = 0; i < count; ++i)
        text.push_back(wide ? static_cast<char16_t>(LoadU16(data + 2 + 2 * i)) : static_cast<char16_t>(data[2 + i]));
    return text;
}

std::u16string ReadLongString(const uint8_t* data, size_t available, bool withOptionByte) {
    std::u16string text;
    if (available < 2) return text;
    // A 16-bit count comes first. Without an option byte, the characters are 8-bit and start at
    // offset 2.
    size_t count = LoadU16(data);
    size_t offset = 2;
    bool wide = false;
    if (withOptionByte) {
        if (available < 3) return text;
        const uint8_t option = data[2];
        wide = (option & kHighByte) != 0;
        // The run-count and size fields sit before the characters, so the offset skips them. With
        // both flags set, the offset is 3+2+4 = 9.
        offset = 3 + ((option & kRich) ? 2 : 0) + ((option & kExtended) ? 4 : 0);
        if (offset > available) return text;
    }
    const size_t width = wide ? 2 : 1;
    // Only the whole characters that fit after the offset are read.
    count = std::min(count, (available - offset) / width);
    text.reserve(count);
    for (size_t i = 0; i < count; ++i)
        text.push_back(wide ? static_cast<char16_t>(LoadU16(data + offset + 2 * i))
                            : static_cast<char16_t>(data[offset + i]));
    return text;
}

std::u16string ReadByteCountedNarrowString(const uint8_t* data, size_t available) {
    std::u16string text;
    if (available < 1) return text;
    // A count byte is followed by that many 8-bit characters, capped at the bytes present.
    const size_t count = std::min<size_t>(data[0], available - 1);
    for (size_t i = 0; i < count; ++i) text.push_back(static_cast<char16_t>(data[1 + i]));
    return text;
}

std::vector<std::u16string> ReadSharedStrings(const std::vector<ByteSpan>& segments, uint32_t count) {
    std::vector<std::u16string> strings;
    SegmentCursor cursor(segments);
    for (uint32_t i = 0; i < count; ++i) {
        // Fewer than 3 bytes cannot hold a count and an option byte, so the list ends early and
        // the caller gets fewer than `count` strings.
        if (cursor.Remaining() < 3) break;
        uint16_t characters = 0;
        uint8_t option = 0;
        cursor.ReadU16(characters);
        cursor.ReadByte(option);
        // Any option bit outside the three known flags ends the table here, keeping the strings
        // already read.
        if (option & ~(kHighByte | kExtended | kRich)) break;
        bool wide = (option & kHighByte) != 0;
        uint16_t runs = 0;
        uint32_t phoneticSize = 0;
        bool complete = true;
        if ((option & kRich) && !cursor.ReadU16(runs)) complete = false;
        if (complete && (option & kExtended) && !cursor.ReadU32(phoneticSize)) complete = false;
        // A string over the limit for its starting width is still read through, so the cursor
        // stays in place for the next string, but it is stored empty.
        bool keep = characters <= (wide ? kMaxSharedStringWide : kMaxSharedStringNarrow);
        std::u16string text;
        if (complete) complete = ReadCharacters(cursor, characters, wide, keep, text);
        // The rich-text runs, 4 bytes each, and the extended block follow the characters and are
        // skipped: 3 runs and a phoneticSize of 10 skip 22 bytes.
        if (complete) complete = cursor.Skip(uint64_t(runs) * 4 + phoneticSize);
        // An incomplete or oversized string is stored empty but still takes its slot, so positions
        // in the result match positions in the table.
        if (!complete || !keep) text.clear();
        strings.push_back(std::move(text));
    }
    return strings;
}

}  // namespace tabulon
