#pragma once
// SHA-256 and MD5 of bytes, of a saved file and of a whole source: what a recovery report records so
// that a reader can check a recovered file and the source it came from.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/progress_state.h"

namespace tabulon {

// Lower-case hexadecimal digests and the number of bytes they cover.
struct Digests {
    std::string sha256;
    std::string md5;
    uint64_t byteCount = 0;
};

// Both digests over bytes fed in pieces.
class ContentDigest {
public:
    ContentDigest();
    ~ContentDigest();
    ContentDigest(const ContentDigest&) = delete;
    ContentDigest& operator=(const ContentDigest&) = delete;

    void Update(const void* data, size_t size);
    // The digests of everything fed so far; the object starts again afterwards.
    Digests Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The digests of a file's bytes (byteCount: the file's size as read); false when it cannot be opened or read to its end.
bool DigestFile(const std::string& path, Digests& out);

// The digests of every byte of a source (device or image), read only. Progress runs over the source in
// MiB; a stop request ends it. False when the source cannot be opened, a read fails or it was stopped.
bool DigestSource(const std::string& sourceName, ProgressState& progress, Digests& out);

}  // namespace tabulon
