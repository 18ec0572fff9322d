/*
 * Follows a zip package across any number of Feed calls, so a header may be split between chunks.
 * StartRecord resets every field and sets a skip over the 16 bytes before the package. Feed then
 * moves through three states in turn: skipping bytes unseen, checking name bytes for printability,
 * and collecting a header into header_ until need_ bytes are present. EndHeader reads the finished
 * header's fields and sets the next name length and skip. JudgesWithin tells a caller whether the
 * coming bytes reach the next checked header.
 */
#include "fragment/walks/theme_zip_walk.h"

#include <algorithm>

#include "common/biff_records.h"
#include "common/little_endian.h"

namespace tabulon {
namespace {

// The record's own header (FrtHeader, 12 bytes) and the theme's version (4 bytes) come before the package.
constexpr uint64_t kBeforePackage = 16;
constexpr uint32_t kLocalSignature = 0x04034B50, kCentralSignature = 0x02014B50, kEndSignature = 0x06054B50;
// Fixed header sizes of the zip format; header_ holds 46 bytes, the largest of the three.
constexpr uint8_t kLocalBytes = 30, kCentralBytes = 46, kEndBytes = 22;
constexpr uint16_t kMaxVersionNeeded = 63;
constexpr uint16_t kMaxName = 1024;
constexpr uint16_t kDataDescriptorFlag = 0x0008;

bool KnownMethod(uint16_t method) { return method == 0 || method == 8; }  // stored or deflated

}  // namespace

void ThemeZipWalk::StartRecord(uint16_t type, uint16_t length) {
    // A length of 16 or less leaves no package bytes. Stop only clears active_; the rest of the
    // state stays until the next THEME record resets it.
    if (type != Code(RecordType::Theme) || length <= kBeforePackage) {
        Stop();
        return;
    }
    *this = ThemeZipWalk {};
    active_ = true;
    skip_ = kBeforePackage;
}

bool ThemeZipWalk::JudgesWithin(uint64_t bytes) const {
    if (!active_) return false;
    // Part-way through a header, only the missing bytes count: need_ 30 and have_ 10 give 20.
    if (have_ > 0) return uint64_t(need_ - have_) <= bytes;
    // Otherwise the next check is the signature that follows the remaining name, extra field,
    // comment and data, or the pending skip.
    const uint64_t before = nameLeft_ > 0 ? nameLeft_ + afterName_ : skip_;
    return before + 4 <= bytes;
}

// A whole header was read: its sizes say where the next one stands. False when it is not sound.
bool ThemeZipWalk::EndHeader() {
    have_ = 0;
    need_ = 4;
    const uint8_t* h = header_;
    switch (part_) {
        case Part::Signature: {
            const uint32_t signature = LoadU32(h);
            if (signature == kLocalSignature) {
                part_ = Part::Local;
                need_ = kLocalBytes;
            } else if (signature == kCentralSignature && started_) {
                part_ = Part::Central;
                need_ = kCentralBytes;
            } else if (signature == kEndSignature && started_) {
                part_ = Part::End;
                need_ = kEndBytes;
            } else {
                return false;
            }
            have_ = 4;  // the signature stays at the header's start, where the fields' offsets count from
            started_ = true;
            return true;
        }
        case Part::Local: {
            const uint16_t flags = LoadU16(h + 6), nameLength = LoadU16(h + 26);
            const uint32_t compressed = LoadU32(h + 18);
            if (LoadU16(h + 4) > kMaxVersionNeeded || !KnownMethod(LoadU16(h + 8)) || nameLength == 0 ||
                nameLength > kMaxName)
                return false;
            // A data descriptor with a zero size leaves the data's length unknown; the walk ends
            // without calling the package unsound.
            if ((flags & kDataDescriptorFlag) != 0 && compressed == 0) {
                Stop();  // the size follows the data: where the next header stands is not known
                return true;
            }
            nameLeft_ = nameLength;
            // Example: a 20-byte name, no extra field and 1000 compressed bytes; after the name,
            // 1000 bytes are skipped and a signature is expected.
            afterName_ = uint64_t(LoadU16(h + 28)) + compressed;
            break;
        }
        case Part::Central: {
            const uint16_t nameLength = LoadU16(h + 28);
            if (LoadU16(h + 6) > kMaxVersionNeeded || !KnownMethod(LoadU16(h + 10)) || nameLength == 0 ||
                nameLength > kMaxName)
                return false;
            nameLeft_ = nameLength;
            // Extra-field length at 30 plus comment length at 32; no data follows a central
            // header.
            afterName_ = uint64_t(LoadU16(h + 30)) + LoadU16(h + 32);
            break;
        }
        case Part::End:
            Stop();  // the package is complete
            return true;
    }
    part_ = Part::Signature;
    return true;
}

bool ThemeZipWalk::Feed(std::span<const uint8_t> bytes) {
    while (!bytes.empty() && active_) {
        if (skip_ > 0) {
            const uint64_t take = std::min<uint64_t>(skip_, bytes.size());
            skip_ -= take;
            bytes = bytes.subspan(size_t(take));
            continue;
        }
        if (nameLeft_ > 0) {
            const uint8_t c = bytes[0];
            bytes = bytes.subspan(1);
            if (c < 0x20 || c > 0x7E) {
                Stop();
                return false;
            }
            // Once the last name byte passes, the skip starts; when afterName_ is 0, the next
            // bytes are read as a signature.
            if (--nameLeft_ == 0) skip_ = afterName_;
            continue;
        }
        const size_t take = std::min<size_t>(size_t(need_ - have_), bytes.size());
        std::copy_n(bytes.begin(), take, header_ + have_);
        have_ = uint8_t(have_ + take);
        bytes = bytes.subspan(take);
        // A chunk ending mid-header keeps have_ so the next Feed call continues filling header_.
        if (have_ < need_) break;
        if (!EndHeader()) {
            Stop();
            return false;
        }
    }
    return true;
}

}  // namespace tabulon
