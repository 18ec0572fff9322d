// The compound-document format: the signature test and the directory-entry view, the view checked
// against python3-olefile on every workbook of the corpus.

#include "common/compound_format.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/test_environment.h"

namespace tabulon {
namespace {

TEST(CompoundFormat, SignatureComparesTheWholeOrAPrefix) {
    // The whole signature plus one extra byte; the case comparing 20 bytes still passes, so the
    // comparison stops at the signature's own length instead of failing on the shorter input.
    const std::vector<uint8_t> whole = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0x00};
    // Only the first four bytes match, yet the case comparing kCompoundSignaturePrefixBytes passes
    // while the three-byte input fails, so that constant is exactly four.
    const std::vector<uint8_t> prefixOnly = {0xD0, 0xCF, 0x11, 0xE0, 0x00, 0x00, 0x00, 0x00};
    const std::vector<uint8_t> lastByteWrong = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE0};
    const std::vector<uint8_t> tooShort = {0xD0, 0xCF, 0x11};
    struct Case {
        const char* name;
        // Held by reference: the vectors above outlive the cases array, so nothing is copied per
        // case.
        const std::vector<uint8_t>& bytes;
        size_t compared;
        bool expected;
    };
    const Case cases[] = {
        {"whole signature", whole, 8, true},
        {"prefix only, whole compared", prefixOnly, 8, false},
        {"prefix only, prefix compared", prefixOnly, kCompoundSignaturePrefixBytes, true},
        {"last byte wrong", lastByteWrong, 8, false},
        {"shorter than compared", tooShort, kCompoundSignaturePrefixBytes, false},
        {"more compared than the signature has", whole, 20, true},
    };
    for (const Case& c : cases) EXPECT_EQ(StartsWithCompoundSignature(c.bytes, c.compared), c.expected) << c.name;
}

// One byte short of a directory entry: the view reports invalid, and each accessor returns zero or
// an empty name instead of reading past the buffer.
TEST(CompoundFormat, EntryViewOfTooFewBytesReadsAsNothing) {
    const std::vector<uint8_t> bytes(kDirectoryEntrySize - 1, 0xFF);
    const CompoundEntryView view(bytes);
    EXPECT_FALSE(view.Valid());
    EXPECT_EQ(view.TypeCode(), 0);
    EXPECT_EQ(view.Child(), 0u);
    EXPECT_TRUE(view.Name().empty());
}

TEST(CompoundFormat, EntryNameStopsAtItsLengthAndAtTheLimit) {
    std::vector<uint8_t> bytes(kDirectoryEntrySize, 0);
    // Fills the whole 64-byte name field with 32 UTF-16 letters, low byte first, leaving no zero
    // terminator anywhere.
    for (size_t i = 0; i < 32; ++i) bytes[2 * i] = uint8_t('A' + i % 26);  // no terminator at all
    bytes[compound_entry_field::kNameBytes] = 6;                          // two characters and the terminator
    EXPECT_EQ(CompoundEntryView(bytes).Name(), u"AB");
    bytes[compound_entry_field::kNameBytes] = 0xFF;  // a damaged length: never past the 64-byte field
    // The damaged length is capped, so the name stops at 31 characters, one short of the 32 the
    // field can hold.
    EXPECT_EQ(CompoundEntryView(bytes).Name().size(), 31u);
    bytes[2] = 0;  // a zero inside the counted characters ends the name there
    EXPECT_EQ(CompoundEntryView(bytes).Name(), u"A");
}

// Turns the script's hex name into UTF-16: each group of four hex digits is one character, low
// byte first, so "4100" gives u"A"; a trailing group shorter than four digits is dropped, and an
// empty string gives an empty name.
std::u16string FromHex(const std::string& hex) {
    std::u16string text;
    for (size_t i = 0; i + 4 <= hex.size(); i += 4) {
        const unsigned low = std::stoul(hex.substr(i, 2), nullptr, 16);
        const unsigned high = std::stoul(hex.substr(i + 2, 2), nullptr, 16);
        text.push_back(char16_t(low | (high << 8)));
    }
    return text;
}

// Runs the helper script once over all corpus files, then checks each directory entry it lists
// field by field against the view.
TEST(CompoundFormat, EntryViewReadsTheCorpusAsOlefileDoes) {
    const std::vector<std::string> files = test::CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no workbook corpus at " << TABULON_CORPUS_DIR;
    std::string command = "/usr/bin/python3 " + test::ShellQuote(test::SourceDir() + "/tests/common/olefile_directory.py");
    for (const std::string& file : files) command += " " + test::ShellQuote(file);
    const test::CommandResult listing = test::RunCommand(command + " 2>&1");
    ASSERT_EQ(listing.exitStatus, 0) << listing.output;

    std::istringstream lines(listing.output);
    std::string line;
    std::string currentPath;
    std::vector<uint8_t> bytes;
    size_t compared = 0;
    // Each line is the path, a tab, then offset, type, colour, left, right, child, start sector
    // and size, and last the name in hex.
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string path;
        std::getline(fields, path, '\t');
        uint64_t offset = 0;
        unsigned type = 0, colour = 0;
        uint32_t left = 0, right = 0, child = 0, start = 0, size = 0;
        fields >> offset >> type >> colour >> left >> right >> child >> start >> size;
        ASSERT_FALSE(fields.fail()) << line;
        std::string nameHex;  // empty for an entry without a name
        // For an entry without a name the extraction finds nothing and nameHex stays empty, which
        // FromHex turns into an empty name.
        fields >> nameHex;
        // Reads an image again only when the path changes, so consecutive lines for one file share
        // one read.
        if (path != currentPath) {
            bytes = test::ReadFileBytes(path);
            currentPath = path;
        }
        if (offset + kDirectoryEntrySize > bytes.size()) continue;  // olefile pads a cut-off last sector
        // The view spans exactly one entry at the script's offset, so any field the view reads
        // from the wrong place shows up as a mismatch.
        const CompoundEntryView view {std::span(bytes).subspan(size_t(offset), kDirectoryEntrySize)};
        SCOPED_TRACE(line);
        EXPECT_EQ(view.TypeCode(), type);
        EXPECT_EQ(view.Colour(), colour);
        EXPECT_EQ(view.LeftSibling(), left);
        EXPECT_EQ(view.RightSibling(), right);
        EXPECT_EQ(view.Child(), child);
        EXPECT_EQ(view.StartSector(), start);
        EXPECT_EQ(view.Size(), size);
        // Damaged names (odd or too long lengths, zeros inside) are decoded differently by each reader.
        const std::u16string expectedName = FromHex(nameHex);
        // Names are compared only when the length is even, within kMaxEntryNameBytes, and the
        // script's decoding holds no zero; the seven numeric fields above are checked for every
        // entry.
        const bool soundName = view.NameBytes() % 2 == 0 && view.NameBytes() <= kMaxEntryNameBytes &&
                               expectedName.find(u'\0') == std::u16string::npos;
        if (soundName) {
            EXPECT_EQ(view.Name(), expectedName);
        }
        ++compared;
    }
    EXPECT_GT(compared, files.size());  // every file has a root entry and a workbook stream at least
}

}  // namespace
}  // namespace tabulon
