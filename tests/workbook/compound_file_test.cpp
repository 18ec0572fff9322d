/*
 * Tests the compound-container writer by creating containers, adding storages and streams by path,
 * writing stream data and checking the result three ways: the bytes on disk, the in-memory
 * allocation tables and what the independent olefile reader reads back. Pattern supplies
 * repeatable stream contents, so a reader's copy can be compared byte for byte.
 * ExpectTablesConsistent runs after writes to prove that every FAT and mini-FAT entry in use
 * belongs to exactly one chain or special sector. Each test starts from Create on a fresh path in
 * a temporary folder. MakeStream or MakeStorage must name an entry before WriteStream can fill it.
 * Failure cases cover an object that was never created, unwritable targets and a file-size limit
 * set in a forked child.
 */
#include "workbook/compound_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <set>

#include "common/little_endian.h"
#include "support/test_environment.h"
#include "workbook/independent_readers.h"

namespace tabulon {
namespace {

using test::ReadFileBytes;
using test::TempDir;

// Returns length pseudo-random bytes that repeat exactly for a given length and seed. The seed is
// scrambled once, then each step of a 32-bit linear congruential generator yields bits 16 to 23 of
// its state. Unsigned wraparound keeps every step defined, so a read-back copy can be compared
// with a freshly generated one.
std::vector<uint8_t> Pattern(size_t length, uint32_t seed) {
    std::vector<uint8_t> bytes(length);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

// Every sector the tables mark as used belongs to exactly one chain (a stream, the directory, the
// mini stream, the mini FAT) or is a FAT or DIFAT sector; the same for mini sectors.
void ExpectTablesConsistent(const CompoundFile& file) {
    const auto& fat = file.Fat();
    std::set<uint32_t> used;
    // Follows one chain from first through table until kEndOfChain, adding each sector to seen. An
    // out-of-range index, a sector met twice or more steps than the table has entries fails the
    // test, which also stops a looping chain. A chain that starts at kEndOfChain adds nothing. An
    // ASSERT here returns only from the lambda, so later checks still run.
    auto walk = [&](uint32_t first, const std::vector<uint32_t>& table, std::set<uint32_t>& seen) {
        size_t count = 0;
        for (uint32_t s = first; s != kEndOfChain; s = table[s]) {
            ASSERT_LT(s, table.size());
            ASSERT_TRUE(seen.insert(s).second) << "sector " << s << " used twice";
            ASSERT_LE(++count, table.size());
        }
    };
    // The directory and, when present, the mini FAT are ordinary FAT chains.
    walk(file.Header().firstDirectorySector, fat, used);
    if (file.Header().miniFatSectorCount) walk(file.Header().firstMiniFatSector, fat, used);
    std::set<uint32_t> miniUsed;
    // The root entry's start sector heads the mini stream's chain in the FAT. Streams of
    // kMiniStreamCutoff bytes or more live in FAT sectors and smaller nonempty ones in the mini
    // FAT; empty streams own no sector.
    for (const auto& entry : file.Entries()) {
        if (entry.type == CompoundEntryType::Root)
            walk(entry.startSector, fat, used);
        else if (entry.type == CompoundEntryType::Stream && entry.size >= kMiniStreamCutoff)
            walk(entry.startSector, fat, used);
        else if (entry.type == CompoundEntryType::Stream && entry.size > 0)
            walk(entry.startSector, file.MiniFat(), miniUsed);
    }
    // FAT and DIFAT sectors are not chained: each must carry its own marker value in the FAT, and
    // it counts as used.
    for (uint32_t s : file.FatSectors()) {
        EXPECT_EQ(fat[s], kFatSector);
        used.insert(s);
    }
    for (uint32_t s : file.DifatSectors()) {
        EXPECT_EQ(fat[s], kDifatSector);
        used.insert(s);
    }
    // Both directions are checked. An entry that is not free must be claimed by exactly one chain
    // or special sector, and a free entry must be claimed by none. So a sector marked used but
    // owned by nothing fails, and so does a chain running through a free sector.
    for (uint32_t s = 0; s < fat.size(); ++s) EXPECT_EQ(fat[s] != kFreeSector, used.count(s) == 1) << "sector " << s;
    for (uint32_t s = 0; s < file.MiniFat().size(); ++s)
        EXPECT_EQ(file.MiniFat()[s] != kFreeSector, miniUsed.count(s) == 1) << "mini sector " << s;
    // The mini FAT holds exactly kEntriesPerFatSector entries for each mini-FAT sector the header
    // counts, with no partial sector.
    EXPECT_EQ(file.Header().miniFatSectorCount * kEntriesPerFatSector, file.MiniFat().size());
}

TEST(CompoundFileTest, NewContainerHoldsHeaderFatAndRootEntry) {
    TempDir dir;
    std::string path = dir.File("empty.cfb");
    CompoundFile file;
    ASSERT_TRUE(file.Create(path));
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    // A fresh container is three 512-byte blocks: the header, then sector 0 holding the FAT and
    // sector 1 holding the directory. Sector n starts at byte 512 × (n + 1).
    ASSERT_EQ(bytes.size(), 3u * 512);
    EXPECT_TRUE(StartsWithCompoundSignature(bytes));
    EXPECT_EQ(LoadU16(&bytes[24]), 0x3B);
    EXPECT_EQ(LoadU16(&bytes[26]), 3);
    EXPECT_EQ(LoadU16(&bytes[28]), 0xFFFE);
    // Shifts 9 and 6 give 512-byte sectors and 64-byte mini sectors, the sizes the boundary tests
    // below rely on.
    EXPECT_EQ(LoadU16(&bytes[30]), 9);
    EXPECT_EQ(LoadU16(&bytes[32]), 6);
    EXPECT_EQ(LoadU32(&bytes[44]), 1u);                // one FAT sector
    EXPECT_EQ(LoadU32(&bytes[48]), 1u);                // directory in sector 1
    EXPECT_EQ(LoadU32(&bytes[56]), 4096u);
    EXPECT_EQ(LoadU32(&bytes[60]), kEndOfChain);       // no mini FAT
    EXPECT_EQ(LoadU32(&bytes[68]), kEndOfChain);       // no DIFAT
    // Offsets 76 and 80 begin the header's own list of FAT sectors: the first names sector 0 and
    // the next is unused.
    EXPECT_EQ(LoadU32(&bytes[76]), 0u);
    EXPECT_EQ(LoadU32(&bytes[80]), kFreeSector);
    // FAT sector 0 (block 1): itself, the directory's end of chain, then free.
    EXPECT_EQ(LoadU32(&bytes[512]), kFatSector);
    EXPECT_EQ(LoadU32(&bytes[516]), kEndOfChain);
    EXPECT_EQ(LoadU32(&bytes[520]), kFreeSector);
    // Root entry (block 2).
    const CompoundEntryView root {std::span(bytes).subspan(1024, kDirectoryEntrySize)};
    EXPECT_EQ(root.Name(), u"Root Entry");
    // Ten UTF-16 units plus the terminating zero make 22 bytes.
    EXPECT_EQ(root.NameBytes(), 22);
    EXPECT_TRUE(root.HasType(CompoundEntryType::Root));
    EXPECT_EQ(root.Child(), kNoStream);
    EXPECT_EQ(root.StartSector(), kEndOfChain);
    // Unused slots name no entry.
    const CompoundEntryView unused {std::span(bytes).subspan(1024 + kDirectoryEntrySize, kDirectoryEntrySize)};
    EXPECT_TRUE(unused.HasType(CompoundEntryType::Empty));
    EXPECT_EQ(unused.LeftSibling(), kNoStream);
    EXPECT_EQ(unused.RightSibling(), kNoStream);
    EXPECT_EQ(unused.Child(), kNoStream);

    // olefile reads the file independently; an empty container must open and list no stream.
    auto ole = test::ReadWithOlefile(path);
    EXPECT_TRUE(ole.opened) << ole.output;
    EXPECT_TRUE(ole.streams.empty());
}

TEST(CompoundFileTest, EntriesAreSortedByLengthThenNameAndTreesStaySearchable) {
    TempDir dir;
    std::string path = dir.File("names.cfb");
    CompoundFile file;
    ASSERT_TRUE(file.Create(path));
    // Added in the order B, AA, A, the entries end up as A, B, AA after the root: shorter names
    // sort first, and equal lengths sort by name.
    ASSERT_EQ(file.MakeStream(u"B"), kCompoundOk);
    ASSERT_EQ(file.MakeStream(u"AA"), kCompoundOk);
    ASSERT_EQ(file.MakeStream(u"A"), kCompoundOk);
    ASSERT_EQ(file.Entries().size(), 4u);
    EXPECT_EQ(file.Entries()[1].name, u"A");
    EXPECT_EQ(file.Entries()[2].name, u"B");
    EXPECT_EQ(file.Entries()[3].name, u"AA");

    // Five children of one storage: the third is the tree's root, two hang off each side.
    ASSERT_EQ(file.MakeStorage(u"S"), kCompoundOk);
    // The children are made in the order e, c, a, d, b. Entries store only the last path
    // component, so the checks below compare bare names.
    for (const char16_t* name : {u"S\\e", u"S\\c", u"S\\a", u"S\\d", u"S\\b"}) ASSERT_EQ(file.MakeStream(name), kCompoundOk);
    const auto& entries = file.Entries();
    // Returns the index of the first entry called name, skipping the index given as parentChild,
    // or kNoStream if none matches.
    auto number = [&](std::u16string_view name, uint32_t parentChild = kNoStream) {
        for (uint32_t i = 0; i < entries.size(); ++i)
            if (entries[i].name == name && (parentChild == kNoStream || i != parentChild)) return i;
        return kNoStream;
    };
    uint32_t storage = number(u"S");
    ASSERT_NE(storage, kNoStream);
    // The storage's child field is the root of its children's sibling tree. Left and right
    // siblings follow the same length-then-name order.
    uint32_t top = entries[storage].child;
    ASSERT_LT(top, entries.size());
    EXPECT_EQ(entries[top].name, u"c");
    uint32_t left = entries[top].leftSibling;
    ASSERT_LT(left, entries.size());
    EXPECT_EQ(entries[left].name, u"b");
    EXPECT_EQ(entries[entries[left].leftSibling].name, u"a");
    uint32_t right = entries[top].rightSibling;
    ASSERT_LT(right, entries.size());
    EXPECT_EQ(entries[right].name, u"d");
    EXPECT_EQ(entries[entries[right].rightSibling].name, u"e");
    EXPECT_EQ(entries[left].rightSibling, kNoStream);
    EXPECT_EQ(entries[right].leftSibling, kNoStream);

    for (const char16_t* name : {u"A", u"B", u"AA", u"S\\a", u"S\\b", u"S\\c", u"S\\d", u"S\\e"}) {
        // Each stream gets 100 bytes seeded with its path length plus its first code unit, e.g. 1
        // + 65 = 66 for "A".
        std::vector<uint8_t> data = Pattern(100, static_cast<uint32_t>(std::u16string_view(name).size() + name[0]));
        ASSERT_EQ(file.WriteStream(name, data), kCompoundOk);
    }
    auto ole = test::ReadWithOlefile(path);
    ASSERT_TRUE(ole.opened) << ole.output;
    EXPECT_EQ(ole.streams.size(), 8u);
    // olefile puts '/' between path components where the writer's paths use a backslash.
    for (const char* name : {"A", "B", "AA", "S/a", "S/b", "S/c", "S/d", "S/e"}) EXPECT_EQ(ole.streams.count(name), 1u) << name;
    ExpectTablesConsistent(file);
}

TEST(CompoundFileTest, RefusedNamesLeaveTheContainerUnchanged) {
    TempDir dir;
    std::string path = dir.File("refused.cfb");
    CompoundFile file;
    ASSERT_TRUE(file.Create(path));
    ASSERT_EQ(file.MakeStream(u"Workbook"), kCompoundOk);
    // Snapshot taken after one valid stream, used below to show that no refused call writes
    // anything.
    std::vector<uint8_t> before = ReadFileBytes(path);

    struct Case {
        std::u16string path;
        int code;
    };
    // Each case is tried as both a stream and a storage and must fail with the same code. 32
    // characters is one too many, since 31 are accepted below. An empty path and one ending in a
    // backslash are refused. The last three resolve to the existing Workbook, by a
    // case-insensitive match or from the root.
    const Case cases[] = {
        {std::u16string(32, u'x'), kCompoundBadName},
        {u"Deep\\" + std::u16string(32, u'x'), kCompoundBadName},  // no storage made for a bad name
        {u"", kCompoundBadName},
        {u"Store\\", kCompoundBadName},
        {u"Workbook", kCompoundNameExists},
        {u"WORKBOOK", kCompoundNameExists},  // names that differ only in case are the same entry
        {u"\\Workbook", kCompoundNameExists},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file.MakeStream(c.path), c.code);
        EXPECT_EQ(file.MakeStorage(c.path), c.code);
    }
    // Only the root and Workbook remain, and the bytes on disk still match the snapshot.
    EXPECT_EQ(file.Entries().size(), 2u);
    EXPECT_EQ(ReadFileBytes(path), before);

    // 31 characters is the longest accepted name.
    EXPECT_EQ(file.MakeStream(std::u16string(31, u'x')), kCompoundOk);
    EXPECT_EQ(file.WriteStream(u"Missing", Pattern(10, 1)), kCompoundStreamNotFound);
    EXPECT_EQ(file.ChangeStorage(u"Missing"), kCompoundStorageNotFound);
    EXPECT_EQ(file.ChangeStorage(u"Workbook"), kCompoundStorageNotFound);  // a stream is not a storage
}

TEST(CompoundFileTest, StoragePathsAreCreatedAndWalked) {
    TempDir dir;
    std::string path = dir.File("tree.cfb");
    CompoundFile file;
    ASSERT_TRUE(file.Create(path));
    // An absolute path whose storages are missing creates them along the way.
    ASSERT_EQ(file.MakeStream(u"\\One\\Two\\Data"), kCompoundOk);  // makes One and One\Two on the way
    ASSERT_EQ(file.ChangeStorage(u"One"), kCompoundOk);
    ASSERT_EQ(file.MakeStream(u"Two\\More"), kCompoundOk);           // relative to One
    ASSERT_EQ(file.ChangeStorage(u"Two"), kCompoundOk);
    ASSERT_EQ(file.WriteStream(u"Data", Pattern(300, 7)), kCompoundOk);
    // ".." steps from One\Two back to One, so the relative path Two\More names the stream made
    // earlier.
    ASSERT_EQ(file.ChangeStorage(u".."), kCompoundOk);
    ASSERT_EQ(file.WriteStream(u"Two\\More", Pattern(5000, 8)), kCompoundOk);
    ASSERT_EQ(file.ChangeStorage(u"\\"), kCompoundOk);
    ASSERT_EQ(file.ChangeStorage(u".."), kCompoundOk);  // the root stays the root
    ASSERT_EQ(file.MakeStream("Top"), kCompoundOk);     // 8-bit path variant
    ASSERT_EQ(file.WriteStream(u"\\Top", Pattern(1, 9)), kCompoundOk);

    auto ole = test::ReadWithOlefile(path);
    ASSERT_TRUE(ole.opened) << ole.output;
    // 300 bytes go into the mini stream and 5000 into ordinary sectors, so both kinds of chain are
    // read back.
    EXPECT_EQ(ole.streams["One/Two/Data"], Pattern(300, 7));
    EXPECT_EQ(ole.streams["One/Two/More"], Pattern(5000, 8));
    EXPECT_EQ(ole.streams["Top"], Pattern(1, 9));
    ExpectTablesConsistent(file);
}

TEST(CompoundFileTest, StreamSizesAroundEveryBoundaryReadBackExactly) {
    TempDir dir;
    std::string path = dir.File("sizes.cfb");
    CompoundFile file;
    ASSERT_TRUE(file.Create(path));
    // Mini stream below 4096 bytes, ordinary sectors from 4096 on; sector and mini-sector edges;
    // twelve 4095-byte streams need 768 mini sectors, six mini-FAT sectors.
    std::vector<size_t> sizes = {0, 1, 63, 64, 65, 511, 512, 513, 4095, 4096, 4097, 8192, 8193};
    for (int i = 0; i < 12; ++i) sizes.push_back(4095);
    for (size_t i = 0; i < sizes.size(); ++i) {
        // Names run SA, SB, and so on, one letter per size, so index 9 is SJ, the 4096-byte
        // stream.
        std::u16string name = u"S" + std::u16string(1, static_cast<char16_t>(u'A' + i));
        ASSERT_EQ(file.MakeStream(name), kCompoundOk);
        ASSERT_EQ(file.WriteStream(name, Pattern(sizes[i], static_cast<uint32_t>(i))), kCompoundOk);
    }
    // Each 4095-byte stream takes 64 mini sectors (4095 / 64 rounded up), 768 in all. At 128
    // entries per mini-FAT sector that is six sectors, and the smaller streams add more.
    EXPECT_GE(file.Header().miniFatSectorCount, 6u);
    for (const auto& entry : file.Entries()) {
        // 4096 is exactly the cutoff, so SJ is the smallest stream kept in ordinary sectors, and
        // its recorded size must stay 4096.
        if (entry.name == u"SJ") {
            EXPECT_EQ(entry.size, 4096u);
        }
    }

    auto ole = test::ReadWithOlefile(path);
    ASSERT_TRUE(ole.opened) << ole.output;
    for (size_t i = 0; i < sizes.size(); ++i) {
        std::string name = "S" + std::string(1, static_cast<char>('A' + i));
        EXPECT_EQ(ole.streams[name], Pattern(sizes[i], static_cast<uint32_t>(i))) << name << " size " << sizes[i];
    }
    ExpectTablesConsistent(file);
    // Sector-multiple streams have no padding sector; the file ends with the last sector written.
    EXPECT_EQ(ReadFileBytes(path).size() % 512, 0u);
}

TEST(CompoundFileTest, StreamBeyondHeaderFatCapacityUsesDifatSectors) {
    TempDir dir;
    std::string path = dir.File("large.cfb");
    CompoundFile file;
    ASSERT_TRUE(file.Create(path));
    ASSERT_EQ(file.MakeStream(u"Workbook"), kCompoundOk);
    // 109 FAT sectors address 109 x 128 x 512 bytes (about 7.1 MB); write more than that.
    std::vector<uint8_t> data = Pattern(7'500'000, 3);
    ASSERT_EQ(file.WriteStream(u"Workbook", data), kCompoundOk);
    // 7,500,000 bytes is about 14,650 sectors, so about 115 FAT sectors of 128 entries. That is
    // beyond the 109 the header can list, so one DIFAT sector lists the rest.
    EXPECT_GT(file.Header().fatSectorCount, 109u);
    EXPECT_EQ(file.Header().difatSectorCount, 1u);
    ExpectTablesConsistent(file);
    auto ole = test::ReadWithOlefile(path);
    ASSERT_TRUE(ole.opened) << ole.output;
    EXPECT_TRUE(ole.streams["Workbook"] == data);
}

TEST(CompoundFileTest, RewrittenStreamsReleaseWhatTheyNoLongerUse) {
    TempDir dir;
    std::string path = dir.File("rewrite.cfb");
    CompoundFile file;
    ASSERT_TRUE(file.Create(path));
    ASSERT_EQ(file.MakeStream(u"Moving"), kCompoundOk);
    ASSERT_EQ(file.MakeStream(u"Steady"), kCompoundOk);
    ASSERT_EQ(file.WriteStream(u"Steady", Pattern(700, 2)), kCompoundOk);
    // Ordinary -> mini -> ordinary, shrinking and growing chains, and finally empty.
    for (size_t size : {20000, 9000, 100, 3000, 40000, 5000, 0, 1500}) {
        // The sizes move the stream from ordinary sectors into the mini stream and back (20000,
        // 9000, 100, 3000, 40000), then to empty and into the mini stream again. After each write
        // the tables must have released the old chain's unused sectors, and Steady must read back
        // unchanged.
        ASSERT_EQ(file.WriteStream(u"Moving", Pattern(size, 5)), kCompoundOk) << size;
        ExpectTablesConsistent(file);
        auto ole = test::ReadWithOlefile(path);
        ASSERT_TRUE(ole.opened) << ole.output;
        EXPECT_EQ(ole.streams["Moving"], Pattern(size, 5)) << size;
        EXPECT_EQ(ole.streams["Steady"], Pattern(700, 2));
    }
}

TEST(CompoundFileTest, FailedWritesAreReported) {
    // A CompoundFile that was never created has no file behind it, so every change reports
    // kCompoundWriteFailed.
    CompoundFile closed;
    EXPECT_EQ(closed.MakeStream(u"Workbook"), kCompoundWriteFailed);
    EXPECT_EQ(closed.WriteStream(u"Workbook", Pattern(10, 1)), kCompoundWriteFailed);

    CompoundFile full;
    EXPECT_FALSE(full.Create(std::string("/dev/full")));  // the device refuses every write
    // Create also fails when the folder does not exist.
    EXPECT_FALSE(full.Create(std::string("/nonexistent-folder/out.cfb")));

    // A file-size limit lets the empty container through and stops the stream: the write must
    // fail, not report success. Run in a child so that the limit stays there.
    TempDir dir;
    std::string path = dir.File("limited.cfb");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ignoring SIGXFSZ makes a write past the limit return an error instead of ending the
        // process, so the writer itself sees the failure.
        signal(SIGXFSZ, SIG_IGN);
        // A 64 KiB limit leaves room for the empty container but not for the 1 MiB stream written
        // below.
        rlimit limit {64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        CompoundFile file;
        // _exit skips the test framework's exit handlers in the child. Exit code 10 marks a setup
        // failure, 11 a wrong result and 0 success.
        if (!file.Create(path) || file.MakeStream(u"Workbook") != kCompoundOk) _exit(10);
        int code = file.WriteStream(u"Workbook", Pattern(1 << 20, 4));
        int again = file.MakeStream(u"Later");  // the file stays failed
        _exit(code == kCompoundWriteFailed && again == kCompoundWriteFailed ? 0 : 11);
    }
    int status = 0;
    // The parent waits for its child and requires a normal exit with status 0.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tabulon
