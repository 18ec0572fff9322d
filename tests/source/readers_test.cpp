/*
 * Checks the low-level readers SectorReader, DeviceHandle and VolumeDevice against image files
 * built in a temporary directory, where each byte's value follows from its own sector and offset.
 * The tests pin the rule all of them share at the end of a source: bytes that cannot be read are
 * zeroed, the read returns false, and nothing past the requested length is written. They also
 * cover: refusing a directory, a pipe and a character device; leaving read-only images unchanged;
 * the sectors-per-cylinder value that switches just above 9 GiB; clamping the 32-bit sector count
 * on a huge sparse file; and the boot-sector snapshot of VolumeDevice.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <vector>

#include "source/device_handle.h"
#include "source/sector_reader.h"
#include "source/volume_device.h"
#include "support/test_environment.h"

namespace tabulon {
namespace {

// An image of `sectors` sectors whose every byte is (sector + offset) & 0xFF, plus `tail` extra bytes.
std::string MakeImage(const test::TempDir& dir, const std::string& name, uint32_t sectors, uint32_t tail = 0) {
    // Byte i holds i / 512 + i % 512 truncated to 8 bits. So the first byte of any sector equals
    // its sector number (mod 256), and byte 513 of a read starting at sector 3 is 4 + 1.
    std::vector<uint8_t> bytes(size_t(sectors) * 512 + tail);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i / 512 + i % 512);
    std::string path = dir.File(name);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // A failed write still returns the path.
    EXPECT_TRUE(test::WriteFileBytes(path, bytes));
    return path;
}

TEST(SectorReader, OpensReadsAndRefusesPastTheEnd) {
    test::TempDir dir;
    const std::string path = MakeImage(dir, "a.img", 10, 100);
    SectorReader reader;
    ASSERT_TRUE(reader.Open(path));
    // Ten sectors plus 100 tail bytes makes 5220 bytes, while the count covers only the 10 whole
    // sectors.
    EXPECT_EQ(reader.TotalBytes(), 10u * 512 + 100);  // exact, not rounded
    EXPECT_EQ(reader.SectorCount(), 10u);
    // Unlike DeviceHandle, which reports 63 for a small image, SectorReader reports 16065 here. An
    // image file has no file-system name.
    EXPECT_EQ(reader.SectorsPerCylinder(), 16065u);
    EXPECT_EQ(reader.FileSystemName(), "");

    std::vector<uint8_t> buffer(1024, 0xEE);
    ASSERT_TRUE(reader.ReadSectors(buffer.data(), 1024, 3));
    EXPECT_EQ(buffer[0], 3);
    EXPECT_EQ(buffer[513], static_cast<uint8_t>(4 + 1));

    // The rule of every reader at the end: what could not be read is zero and the read is false. The
    // sector equal to the count gives its 100 tail bytes, a run across the end gives what lies before.
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    // Sector 10 exists only as its 100 tail bytes. Those 100 bytes arrive, bytes 100 to 511 are
    // zeroed, and the read returns false.
    EXPECT_FALSE(reader.ReadSectors(buffer.data(), 512, 10));
    EXPECT_EQ(buffer[0], 10);
    EXPECT_TRUE(std::all_of(buffer.begin() + 100, buffer.begin() + 512, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(buffer[512], 0xEE);  // never beyond the bytes asked for
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    // Sectors 9 and 10: first 512 full bytes, then the 100 tail bytes up to index 612, then zeros
    // to the end of the buffer.
    EXPECT_FALSE(reader.ReadSectors(buffer.data(), 1024, 9));
    EXPECT_EQ(buffer[0], 9);
    EXPECT_EQ(buffer[512], 10);
    EXPECT_TRUE(std::all_of(buffer.begin() + 612, buffer.end(), [](uint8_t b) { return b == 0; }));
    // Sector 11 and the largest 32-bit sector lie wholly past the end, so the whole request is
    // zeroed.
    for (uint32_t past : {11u, 0xFFFFFFFFu}) {
        std::fill(buffer.begin(), buffer.end(), 0xEE);
        EXPECT_FALSE(reader.ReadSectors(buffer.data(), 512, past));
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + 512, [](uint8_t b) { return b == 0; }));
    }

    // After Close both sizes read zero and every read fails.
    reader.Close();
    EXPECT_EQ(reader.SectorCount(), 0u);
    EXPECT_EQ(reader.TotalBytes(), 0u);
    EXPECT_FALSE(reader.ReadSectors(buffer.data(), 512, 0));
}

TEST(SectorReader, RefusesWhatIsNotASource) {
    test::TempDir dir;
    SectorReader reader;
    EXPECT_FALSE(reader.Open(""));
    EXPECT_FALSE(reader.Open(dir.File("missing.img")));
    // dir.Path() is the temporary directory itself.
    EXPECT_FALSE(reader.Open(dir.Path()));  // a directory
    EXPECT_FALSE(reader.IsOpen());
    // A pipe is refused at once instead of waiting for a writer for ever; so is a character device.
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(reader.Open(fifo));
    EXPECT_FALSE(reader.Open("/dev/zero"));
    // DeviceHandle refuses the same pipe.
    DeviceHandle handle;
    handle.SetPath(fifo);
    EXPECT_FALSE(handle.Open());
    // The CLI runs under timeout 60, so a scan that blocked on the pipe would end with timeout's
    // status instead of the expected 1.
    auto scan = test::RunCommand("timeout 60 " + test::ShellQuote(test::CliPath()) + " scan " + test::ShellQuote(fifo));
    EXPECT_EQ(scan.exitStatus, 1) << scan.output;
    EXPECT_NE(scan.output.find("cannot open source"), std::string::npos) << scan.output;
}

TEST(Readers, ReadOnlyImageOpensInBothAndIsNeverWritten) {
    test::TempDir dir;
    const std::string path = MakeImage(dir, "ro.img", 4);
    // Write permission is removed. All three readers must still open the file, and afterwards both
    // its bytes and its mode must be unchanged.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const auto before = test::ReadFileBytes(path);

    SectorReader reader;
    EXPECT_TRUE(reader.Open(path));
    DeviceHandle handle;
    handle.SetPath(path);
    EXPECT_TRUE(handle.Open());
    VolumeDevice device;
    device.SetPath(path);
    EXPECT_TRUE(device.Open());
    reader.Close();
    handle.Close();
    EXPECT_EQ(test::ReadFileBytes(path), before);

    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);
}

TEST(DeviceHandle, ZeroFillsExactlyByteCountAtTheEnd) {
    test::TempDir dir;
    const std::string path = MakeImage(dir, "b.img", 8);
    DeviceHandle handle;
    handle.SetPath(path);
    ASSERT_TRUE(handle.Open());
    EXPECT_EQ(handle.SectorCount(), 8u);
    // For an image file, BytesPerSector reports 0 and SectorsPerCylinder reports 63, the value
    // ImageSectorsPerCylinder gives for sizes up to 9 GiB.
    EXPECT_EQ(handle.BytesPerSector(), 0u);
    EXPECT_EQ(handle.SectorsPerCylinder(), 63u);

    std::vector<uint8_t> buffer(1024, 0xEE);
    EXPECT_TRUE(handle.Read(buffer.data(), 512, 7));
    EXPECT_EQ(buffer[0], 7);
    // A run across the end: the last sector, then zeros (the same rule as SectorReader's).
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    EXPECT_FALSE(handle.Read(buffer.data(), 1024, 7));
    EXPECT_EQ(buffer[0], 7);
    EXPECT_TRUE(std::all_of(buffer.begin() + 512, buffer.end(), [](uint8_t b) { return b == 0; }));

    std::fill(buffer.begin(), buffer.end(), 0xEE);
    // Sector 8 is exactly the end of an 8-sector image. The 300 bytes asked for are zeroed and the
    // bytes beyond them are left alone.
    EXPECT_FALSE(handle.Read(buffer.data(), 300, 8));
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + 300, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(buffer.begin() + 300, buffer.end(), [](uint8_t b) { return b == 0xEE; }));
    EXPECT_FALSE(handle.Read(buffer.data(), 512, 0xFFFFFFFFu));

    handle.Close();
    EXPECT_EQ(handle.SectorCount(), 0u);
    // After Close the geometry falls back to 16065, the value used above 9 GiB.
    EXPECT_EQ(handle.SectorsPerCylinder(), 16065u);
}

TEST(DeviceHandle, SectorsPerCylinderTurnsAtNineGiB) {
    // 9 GiB is 9 << 30 bytes. Exactly 9 GiB still gives 63; one byte more gives 16065.
    EXPECT_EQ(ImageSectorsPerCylinder(0), 63u);
    EXPECT_EQ(ImageSectorsPerCylinder(9ull << 30), 63u);
    EXPECT_EQ(ImageSectorsPerCylinder((9ull << 30) + 1), 16065u);

    // The same through a real sparse file, which costs no disk space.
    test::TempDir dir;
    // truncate grows an empty file to the size without writing data, so no disk space is used.
    for (uint64_t size : {9ull << 30, (9ull << 30) + 1}) {
        std::string path = dir.File("sparse.img");
        ASSERT_TRUE(test::WriteFileBytes(path, {}));
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
        DeviceHandle handle;
        handle.SetPath(path);
        ASSERT_TRUE(handle.Open());
        // size >> 9 is the count of 512-byte sectors; 9 GiB gives 18874368.
        EXPECT_EQ(handle.SectorCount(), size >> 9);
        EXPECT_EQ(handle.SectorsPerCylinder(), size == (9ull << 30) ? 63u : 16065u);
        SectorReader reader;
        ASSERT_TRUE(reader.Open(path));
        // Below 2 TiB the 32-bit count equals the full count.
        EXPECT_EQ(reader.SectorCount(), static_cast<uint32_t>(size >> 9));
    }
}

TEST(SectorReader, SectorCountIsClampedTo32Bits) {
    test::TempDir dir;
    std::string path = dir.File("huge.img");
    ASSERT_TRUE(test::WriteFileBytes(path, {}));
    // 1 << 41 bytes is 2^32 sectors of 512 bytes, one more than a 32-bit count can hold.
    const uint64_t size = (1ull << 41) + 512 * 5;  // 2 TiB + 5 sectors, sparse
    if (truncate(path.c_str(), static_cast<off_t>(size)) != 0) GTEST_SKIP() << "file system refuses a 2 TiB sparse file";
    SectorReader reader;
    ASSERT_TRUE(reader.Open(path));
    EXPECT_EQ(reader.TotalBytes(), size);
    // Not the size modulo 2 TiB (5 sectors): as much as the count can cover, and said so.
    EXPECT_EQ(reader.SectorCount(), 0xFFFFFFFFu);
    EXPECT_TRUE(reader.SizeIsClamped());
    std::vector<uint8_t> buffer(1024, 0xEE);
    // Sector 0xFFFFFFFE is the last one the clamped count covers. The two-sector read below would
    // reach sector 0xFFFFFFFF, so its second half is zeroed.
    EXPECT_TRUE(reader.ReadSectors(buffer.data(), 512, 0xFFFFFFFEu));
    EXPECT_FALSE(reader.ReadSectors(buffer.data(), 1024, 0xFFFFFFFEu));  // never on past the count
    EXPECT_TRUE(std::all_of(buffer.begin() + 512, buffer.end(), [](uint8_t b) { return b == 0; }));
    auto info = test::RunCommand(test::ShellQuote(test::CliPath()) + " info " + test::ShellQuote(path));
    EXPECT_NE(info.output.find("only its first 4294967295 sectors (2 TiB) are read"), std::string::npos) << info.output;
    DeviceHandle handle;
    handle.SetPath(path);
    ASSERT_TRUE(handle.Open());
    // DeviceHandle keeps the full 64-bit count of 2^32 + 5 sectors.
    EXPECT_EQ(handle.SectorCount(), size >> 9);
}

TEST(VolumeDevice, BootSnapshotAndRegion) {
    test::TempDir dir;
    const std::string path = MakeImage(dir, "c.img", 4);
    VolumeDevice device;
    std::vector<uint8_t> buffer(512, 0xEE);
    EXPECT_FALSE(device.Read(buffer.data(), 512, 0));  // not open: nothing read, so all zeros
    EXPECT_EQ(buffer[0], 0);

    device.SetPath(path);
    ASSERT_TRUE(device.Open());
    EXPECT_EQ(device.SectorCount(), 4u);
    // Copies sector 2 into the snapshot, so byte k of the snapshot holds 2 + k.
    ASSERT_TRUE(device.ReadBootSector(2));
    EXPECT_EQ(device.BootSnapshot()[0], 2);
    EXPECT_EQ(device.BootSnapshot()[59], 2 + 59);
    // Bytes 60 and 61 are read as a little-endian 16-bit word: 62 | 63 << 8.
    EXPECT_EQ(device.BootSnapshotWord60(), (2 + 60) | ((2 + 61) << 8));
    EXPECT_FALSE(device.ReadBootSector(4));  // past the end

    std::vector<uint8_t> given(512, 0x11);
    device.SetBootSnapshot(given.data(), true);
    EXPECT_TRUE(device.ReadBootSector(3));  // handed over: no read
    EXPECT_EQ(device.BootSnapshot()[0], 0x11);

    VolumeDevice other;
    // This device was never opened. After SetRegion, ReadBootSector(0) still succeeds, and the
    // region keeps the first sector and count that were passed, 100 and 2000.
    other.SetRegion(512, 100, 2000, true);
    EXPECT_TRUE(other.ReadBootSector(0));
    EXPECT_EQ(other.GetRegion().firstSector, 100u);
    EXPECT_EQ(other.GetRegion().sectorCount, 2000u);
}

}  // namespace
}  // namespace tabulon
