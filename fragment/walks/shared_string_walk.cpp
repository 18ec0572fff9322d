#include "fragment/walks/shared_string_walk.h"

#include <algorithm>

#include "common/biff_records.h"
#include "common/little_endian.h"

namespace tabulon {
namespace {

// Option-byte bits that no string uses: anything else than 16-bit characters, phonetic data and runs.
constexpr uint8_t kInvalidOptions = 0xF2;
constexpr uint32_t kMaxStringBytes = kMaxRecordBody;
// Control characters other than tab and line ends a string may hold. Cell text almost never has any;
// record bytes read as characters have many.
constexpr uint32_t kMaxControlCharacters = 1;
// A 16-bit string whose last kLatinBeforeBreak characters before the bytes fed are all Latin-1 goes on
// mostly so: of its next kLatinAfterBreak characters at most kMaxOtherAfterBreak are not (dashes,
// quotation marks, ellipses). Random bytes read as characters are Latin-1 one time in 256.
constexpr uint32_t kLatinBeforeBreak = 64;
constexpr uint32_t kLatinAfterBreak = 32;
constexpr uint32_t kMaxOtherAfterBreak = 16;

// 1 for a control character other than tab, line feed and carriage return. Without branches: the
// search feeds every free block to a string table's walk, so these loops read most of a disk.
inline uint32_t IsControl(uint32_t character) {
    return uint32_t(character < 0x20) & uint32_t(character != '\t') & uint32_t(character != '\n') &
           uint32_t(character != '\r');
}

}  // namespace

void SharedStringWalk::StartRecord(uint16_t type) {
    if (type == Code(RecordType::Sst)) {
        state_ = State::Counts;
        countsHave_ = 0;
        recordStart_ = false;
        starts_.reset();
        stride_ = 8;
        stringsBegun_ = 0;
        positionsKnown_ = true;
        tableWhole_ = false;
    } else if (type == Code(RecordType::Continue) && state_ != State::Off && state_ != State::Index) {
        recordStart_ = true;
    } else if (type == Code(RecordType::Continue) && tableWhole_) {
        // The table stays whole: a CONTINUE after its last string carries bytes no string owns.
    } else if (type == Code(RecordType::ExtSst) && state_ == State::Off && tableWhole_ && positionsKnown_) {
        state_ = State::Index;
        indexHave_ = 0;
        bucketRead_ = false;
        entries_ = 0;
        baseIndexed_ = baseFound_ = -1;
        tableWhole_ = false;
    } else {
        state_ = State::Off;
        tableWhole_ = false;
    }
}

void SharedStringWalk::KeepStart(int64_t position) {
    if (stringsBegun_++ % stride_ != 0) return;
    if (!starts_)
        starts_ = std::make_shared<std::vector<uint32_t>>();
    else if (starts_.use_count() > 1)
        starts_ = std::make_shared<std::vector<uint32_t>>(*starts_);
    if (starts_->size() == kMaxStarts) {
        // Every other start is dropped: the one at hand still falls on the doubled stride.
        for (size_t k = 0; 2 * k < starts_->size(); ++k) (*starts_)[k] = (*starts_)[2 * k];
        starts_->resize(kMaxStarts / 2);
        stride_ *= 2;
    }
    starts_->push_back(uint32_t(position));
}

// An index entry: the stream position where the first string of its bucket began. Writers that leave an
// entry zero, or that shift every position alike (a file cut short before its table), say nothing
// against the bytes fed: entries are compared by their distance from the first one that can be compared.
bool SharedStringWalk::CheckIndexEntry() {
    const uint32_t indexed = LoadU32(indexBytes_);
    const uint64_t string = uint64_t(entries_++) * bucket_;
    if (bucket_ == 0 || indexed == 0 || !starts_ || string % stride_ != 0 || string / stride_ >= starts_->size())
        return true;
    const int64_t found = (*starts_)[size_t(string / stride_)];
    if (baseIndexed_ < 0) {
        baseIndexed_ = indexed;
        baseFound_ = found;
        return true;
    }
    return int64_t(indexed) - baseIndexed_ == found - baseFound_;
}

void SharedStringWalk::BeginFeed() {
    latinToCheck_ = state_ == State::Characters && wide_ && latinRun_ >= kLatinBeforeBreak ? kLatinAfterBreak : 0;
    otherCharacters_ = 0;
}

// One 16-bit character of the string: false where it breaks a Latin-1 string that the bytes fed cut.
bool SharedStringWalk::NoteWideCharacter(uint32_t character) {
    const bool latin = character < 0x100;
    latinRun_ = latin ? std::min(latinRun_ + 1, kLatinBeforeBreak) : 0;
    if (latinToCheck_ == 0) return true;
    --latinToCheck_;
    otherCharacters_ += latin ? 0 : 1;
    return otherCharacters_ <= kMaxOtherAfterBreak;
}

bool SharedStringWalk::StartString() {
    controlCharacters_ = 0;
    latinRun_ = 0;
    latinToCheck_ = 0;
    state_ = State::Header;
    headerHave_ = 0;
    headerNeed_ = 3;
    return true;
}

void SharedStringWalk::EndString() {
    ++stringsEnded_;
    if (stringsLeft_ > 0) --stringsLeft_;
    if (stringsLeft_ != 0) {
        StartString();
        return;
    }
    state_ = State::Off;  // the table is complete; what follows is judged by its records
    tableWhole_ = true;
}

bool SharedStringWalk::Feed(std::span<const uint8_t> body, int64_t position) {
    if (position < 0) positionsKnown_ = false;
    size_t at = 0;
    while (at < body.size() && state_ != State::Off) {
        if (recordStart_) {
            recordStart_ = false;
            if (state_ == State::Characters) {
                // Characters cut by a record boundary go on after an option byte of their own.
                const uint8_t options = body[at++];
                if ((options & kInvalidOptions) != 0) return false;
                wide_ = (options & 1) != 0;
                halfCharacter_ = false;
                continue;
            }
        }
        switch (state_) {
            case State::Counts:
                counts_[countsHave_++] = body[at++];
                if (countsHave_ == 8) {
                    stringsLeft_ = LoadU32(counts_ + 4);
                    if (stringsLeft_ == 0)
                        state_ = State::Off;
                    else
                        StartString();
                }
                break;
            case State::Header: {
                if (headerHave_ == 0 && positionsKnown_) KeepStart(position + int64_t(at));
                header_[headerHave_++] = body[at++];
                if (headerHave_ == 3) {
                    const uint8_t options = header_[2];
                    if ((options & kInvalidOptions) != 0) return false;
                    headerNeed_ = uint8_t(3 + ((options & 8) != 0 ? 2 : 0) + ((options & 4) != 0 ? 4 : 0));
                }
                if (headerHave_ < headerNeed_) break;
                const uint8_t options = header_[2];
                const uint32_t runs = (options & 8) != 0 ? LoadU16(header_ + 3) : 0;
                const uint32_t phonetic = (options & 4) != 0 ? LoadU32(header_ + 3 + ((options & 8) != 0 ? 2 : 0)) : 0;
                charactersLeft_ = LoadU16(header_);
                wide_ = (options & 1) != 0;
                if (stringsEnded_ < longStringsFrom_ && charactersLeft_ * (wide_ ? 2u : 1u) > kMaxStringBytes) return false;
                halfCharacter_ = false;
                trailerLeft_ = uint64_t(runs) * 4 + phonetic;
                if (charactersLeft_ > 0)
                    state_ = State::Characters;
                else if (trailerLeft_ > 0)
                    state_ = State::Trailer;
                else
                    EndString();
                break;
            }
            case State::Characters: {
                const size_t available = body.size() - at;
                if (!wide_) {
                    const size_t take = std::min<size_t>(available, charactersLeft_);
                    uint32_t controls = 0;
                    for (size_t i = 0; i < take; ++i) controls += IsControl(body[at + i]);
                    controlCharacters_ += controls;
                    at += take;
                    charactersLeft_ -= uint32_t(take);
                } else {
                    // Whole 16-bit characters, and a first half left over at the end of the bytes.
                    size_t take = 0;
                    if (halfCharacter_) {
                        controlCharacters_ += IsControl(uint32_t(lowHalf_ | body[at] << 8));
                        if (!NoteWideCharacter(uint32_t(lowHalf_ | body[at] << 8))) return false;
                        take = 1;
                        halfCharacter_ = false;
                        --charactersLeft_;
                    }
                    const size_t pairs = std::min<size_t>((available - take) / 2, charactersLeft_);
                    uint32_t controls = 0;
                    for (size_t i = 0; i < pairs; ++i) controls += IsControl(LoadU16(body.data() + at + take + 2 * i));
                    controlCharacters_ += controls;
                    // The Latin-1 run only needs the first characters after a break and the last ones.
                    const size_t head = std::min<size_t>(pairs, latinToCheck_);
                    for (size_t i = 0; i < head; ++i)
                        if (!NoteWideCharacter(LoadU16(body.data() + at + take + 2 * i))) return false;
                    for (size_t i = std::max<size_t>(head, pairs - std::min<size_t>(pairs, kLatinBeforeBreak)); i < pairs; ++i)
                        NoteWideCharacter(LoadU16(body.data() + at + take + 2 * i));
                    take += pairs * 2;
                    charactersLeft_ -= uint32_t(pairs);
                    if (charactersLeft_ > 0 && take < available) {
                        lowHalf_ = body[at + take];
                        ++take;
                        halfCharacter_ = true;
                    }
                    at += take;
                }
                if (controlCharacters_ > kMaxControlCharacters) return false;
                if (charactersLeft_ == 0) {
                    if (trailerLeft_ > 0)
                        state_ = State::Trailer;
                    else
                        EndString();
                }
                break;
            }
            case State::Trailer: {
                const uint64_t take = std::min<uint64_t>(body.size() - at, trailerLeft_);
                at += size_t(take);
                trailerLeft_ -= take;
                if (trailerLeft_ == 0) EndString();
                break;
            }
            case State::Index:
                indexBytes_[indexHave_++] = body[at++];
                if (!bucketRead_) {
                    if (indexHave_ == 2) {
                        bucket_ = LoadU16(indexBytes_);
                        bucketRead_ = true;
                        indexHave_ = 0;
                    }
                } else if (indexHave_ == 8) {
                    indexHave_ = 0;
                    if (!CheckIndexEntry()) return false;
                }
                break;
            case State::Off:
                break;
        }
    }
    // Writers end the table's records with its last string; bytes after it are another table's.
    return !(tableWhole_ && at < body.size());
}

}  // namespace tabulon
