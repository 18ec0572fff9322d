/*
 * Computes SHA-256 and MD5 in one pass with nettle. ContentDigest keeps both hash contexts and a
 * byte count in a heap-held State, and each Update feeds the same bytes to both. Finish turns them
 * into lower-case hex and resets. DigestFile streams an opened file through it until read reports
 * end of file. DigestSource instead reads by offset up to the size the source reports, updating
 * progress in MiB and checking for a stop request before each read.
 */
#include "app/content_digest.h"

#include <fcntl.h>
#include <nettle/md5.h>
#include <nettle/sha2.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "source/platform_file.h"

namespace tabulon {
namespace {

// One MiB per read, which is also the unit of DigestSource's progress.
constexpr size_t kReadSize = size_t(1) << 20;

// Each byte becomes two digits, high nibble first: 0xA7 gives "a7", so the text is twice `size`
// long.
std::string Hex(const uint8_t* bytes, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(size * 2, '0');
    for (size_t i = 0; i < size; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    return text;
}

}  // namespace

struct ContentDigest::State {
    sha256_ctx sha256;
    md5_ctx md5;
    uint64_t byteCount = 0;
    State() {
        sha256_init(&sha256);
        md5_init(&md5);
    }
};

ContentDigest::ContentDigest() : state_(std::make_unique<State>()) {}
ContentDigest::~ContentDigest() = default;

void ContentDigest::Update(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    sha256_update(&state_->sha256, size, bytes);
    md5_update(&state_->md5, size, bytes);
    state_->byteCount += size;
}

Digests ContentDigest::Finish() {
    uint8_t sha256[SHA256_DIGEST_SIZE];
    uint8_t md5[MD5_DIGEST_SIZE];
    sha256_digest(&state_->sha256, sizeof sha256, sha256);  // also starts the context again
    md5_digest(&state_->md5, sizeof md5, md5);
    Digests digests {Hex(sha256, sizeof sha256), Hex(md5, sizeof md5), state_->byteCount};
    // Cleared so that a reused object counts from zero, in step with the restarted hash contexts.
    state_->byteCount = 0;
    return digests;
}

bool DigestFile(const std::string& path, Digests& out) {
    // With O_NOFOLLOW the open fails when the last path component is a symbolic link.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    ContentDigest digest;
    std::vector<uint8_t> buffer(kReadSize);
    bool ok = true;
    for (;;) {
        ssize_t n = read(fd, buffer.data(), buffer.size());
        // An interrupted read is retried; n == 0 is end of file, which ends the loop with ok still
        // true.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        digest.Update(buffer.data(), size_t(n));
    }
    close(fd);
    // On a read error `out` keeps whatever it held before.
    if (ok) out = digest.Finish();
    return ok;
}

bool DigestSource(const std::string& sourceName, ProgressState& progress, Digests& out) {
    PlatformFile file;
    if (!file.Open(sourceName)) return false;
    const uint64_t size = file.Size();
    // Rounded up: a 2.5 MiB source gives a maximum of 3.
    const uint64_t mebibytes = (size + kReadSize - 1) / kReadSize;
    progress.SetMax(mebibytes > INT32_MAX ? INT32_MAX : int32_t(mebibytes), uint32_t(kReadSize));
    progress.SetPos(0);
    ContentDigest digest;
    std::vector<uint8_t> buffer(kReadSize);
    uint64_t offset = 0;
    while (offset < size) {
        if (progress.StopRequested()) return false;
        const size_t want = size_t(std::min<uint64_t>(kReadSize, size - offset));
        size_t got = 0;
        // A short read before the recorded end is a failure: the digest must cover every byte.
        if (!file.ReadAt(buffer.data(), want, offset, &got) || got != want) return false;
        digest.Update(buffer.data(), got);
        offset += got;
        // The position counts whole MiB read, capped like the maximum.
        progress.SetPos(int32_t(std::min<uint64_t>(offset / kReadSize, INT32_MAX)));
    }
    out = digest.Finish();
    return true;
}

}  // namespace tabulon
