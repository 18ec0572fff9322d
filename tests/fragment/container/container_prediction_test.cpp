#include "fragment/container/container_prediction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/little_endian.h"
#include "support/memory_block_source.h"
#include "support/test_environment.h"

namespace tabulon {
namespace {

using test::MemoryBlockSource;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kClusterBytes = 512;   // one sector a cluster: each cluster holds exactly one structure
constexpr int32_t kFirst = 10;    // the file lies in blocks kFirst... in order

// A workbook laid out block by block.
struct Placed {
    Bytes file;
    MemoryBlockSource source {kClusterBytes, 4000};
    CompoundLayout layout;
    std::vector<int32_t> placed;  // every cluster of the file, as the prediction is given them

    explicit Placed(const Bytes& bytes) {
        file = bytes;
        source.PutRun(kFirst, file);
        EXPECT_TRUE(ReadCompoundLayout(std::span(file).first(512), layout));
        placed.assign((file.size() + kClusterBytes - 1) / kClusterBytes, -1);
        for (size_t c = 0; c < placed.size(); ++c) placed[c] = kFirst + int32_t(c);
    }
    size_t ClusterOfSector(uint32_t sector) const { return size_t(layout.OffsetOf(sector) / kClusterBytes); }
    Bytes Block(size_t cluster) const {
        return Bytes(file.begin() + ptrdiff_t(cluster * kClusterBytes), file.begin() + ptrdiff_t((cluster + 1) * kClusterBytes));
    }
};

Bytes Filled(uint8_t byte) { return Bytes(kClusterBytes, byte); }

// With only the header placed, the header's list of table sectors predicts them: the document's own table
// sector agrees, a run of 0xFF bytes (every sector free) and bytes of another kind do not.
TEST(ContainerPrediction, TableSectorsArePredictedFromTheHeaderAlone) {
    test::TempDir dir;
    ASSERT_TRUE(test::MakeWorkbook(dir.File("book.xls"), 300, 6, 1, 3));
    Placed book(test::ReadFileBytes(dir.File("book.xls")));
    std::fill(book.placed.begin() + 1, book.placed.end(), -1);
    ContainerPrediction prediction(book.source, book.layout, book.file.size(), book.placed);
    prediction.Learn();

    const size_t table = book.ClusterOfSector(book.layout.headerFatSectors[0]);
    ASSERT_GT(table, 1u);
    EXPECT_TRUE(prediction.HoldsStructure(table));
    EXPECT_EQ(prediction.PredictedBytes(table), uint32_t(kClusterBytes));
    EXPECT_TRUE(prediction.Distinctive(table, prediction.PredictedBytes(table)));
    const Verdict own = prediction.Judge(table, book.Block(table));
    EXPECT_TRUE(own.fits);
    EXPECT_EQ(own.known, uint32_t(kClusterBytes));
    EXPECT_FALSE(prediction.Judge(table, Filled(0xFF)).fits);
    EXPECT_FALSE(prediction.Judge(table, book.Block(1)).fits) << "stream bytes are no table";
    // The same judgement through the source, and for a filler block the source does not offer.
    EXPECT_TRUE(prediction.JudgeBlock(table, kFirst + int32_t(table)).fits);
    book.source.PutFiller(3000, 0xFF);
    EXPECT_FALSE(prediction.JudgeBlock(table, 3000).fits);
    EXPECT_FALSE(prediction.JudgeBlock(table, 3001).fits) << "a block that is neither offered nor filler";

    // Nothing is predicted for a stream cluster, and where the stream lies is not told yet.
    EXPECT_FALSE(prediction.HoldsStructure(1));
    EXPECT_EQ(prediction.PredictedBytes(1), 0u);
    EXPECT_TRUE(prediction.Judge(1, Filled(0x5A)).fits);
    EXPECT_FALSE(prediction.AfterStream(table).has_value());
    const auto clusters = prediction.PredictedClusters();
    EXPECT_NE(std::find(clusters.begin(), clusters.end(), table), clusters.end());
}

// Once the table is placed the directory's chain is known: the document's own directory sector agrees,
// another workbook's (whose streams have other sizes) does not, and the placed directory tells where the
// workbook stream lies.
TEST(ContainerPrediction, PlacedTableLetsTheDirectoryBeJudgedAndTellsWhereTheStreamLies) {
    test::TempDir dir;
    ASSERT_TRUE(test::MakeWorkbook(dir.File("book.xls"), 300, 6, 1, 3));
    ASSERT_TRUE(test::MakeWorkbook(dir.File("other.xls"), 420, 5, 1, 4));
    Placed book(test::ReadFileBytes(dir.File("book.xls")));
    Placed other(test::ReadFileBytes(dir.File("other.xls")));
    const size_t directory = book.ClusterOfSector(book.layout.firstDirectorySector);
    const size_t otherDirectory = other.ClusterOfSector(other.layout.firstDirectorySector);
    book.placed[directory] = -1;
    ContainerPrediction prediction(book.source, book.layout, book.file.size(), book.placed);
    prediction.Learn();

    EXPECT_TRUE(prediction.HoldsStructure(directory));
    EXPECT_TRUE(prediction.Judge(directory, book.Block(directory)).fits);
    EXPECT_FALSE(prediction.Judge(directory, other.Block(otherDirectory)).fits);
    EXPECT_FALSE(prediction.Judge(directory, Filled(0x00)).fits) << "a sector of unused entries is empty space";
    EXPECT_FALSE(prediction.AfterStream(directory).has_value());

    book.placed[directory] = kFirst + int32_t(directory);
    prediction.Learn();
    const size_t table = book.ClusterOfSector(book.layout.headerFatSectors[0]);
    ASSERT_TRUE(prediction.AfterStream(table).has_value());
    EXPECT_TRUE(*prediction.AfterStream(table)) << "xlwt writes the table after the stream";
    EXPECT_FALSE(*prediction.AfterStream(1));
    // With the stream's chain known, a table sector whose entries lead the stream elsewhere disagrees.
    Bytes broken = book.Block(table);
    StoreU32(broken.data() + 4 * 3, LoadU32(broken.data() + 4 * 3) + 1);
    EXPECT_TRUE(prediction.Judge(table, book.Block(table)).fits);
    EXPECT_FALSE(prediction.Judge(table, broken).fits);
}

// Another document's table sector agrees with the header's form where its chains happen to fit; it does not
// where it calls the sector the header names for the table free, or leads a stream's chain into that
// sector or into the directory's first sector.
TEST(ContainerPrediction, ATableSectorMustKeepTheTablesAndTheDirectorysOwnPlaces) {
    test::TempDir dir;
    ASSERT_TRUE(test::MakeWorkbook(dir.File("book.xls"), 300, 6, 1, 3));
    Placed book(test::ReadFileBytes(dir.File("book.xls")));
    const uint32_t tableSector = book.layout.headerFatSectors[0];
    const uint32_t directorySector = book.layout.firstDirectorySector;
    const size_t table = book.ClusterOfSector(tableSector);
    book.placed[table] = -1;
    ContainerPrediction prediction(book.source, book.layout, book.file.size(), book.placed);
    prediction.Learn();
    ASSERT_TRUE(prediction.Judge(table, book.Block(table)).fits);

    struct Case {
        const char* what;
        uint32_t entry, value;
        bool fits;
    };
    const Case cases[] = {
        {"the table's own sector marked as such", tableSector, kFatSector, true},
        {"the table's own sector ending a chain", tableSector, kEndOfChain, true},
        {"the table's own sector free", tableSector, kFreeSector, false},
        {"the table's own sector leading into the directory", tableSector, directorySector, false},
        {"a chain led into the table's sector", directorySector, tableSector, false},
        {"a chain led into the directory's first sector", tableSector - 1, directorySector, false},
    };
    for (const Case& c : cases) {
        Bytes sector = book.Block(table);
        StoreU32(sector.data() + 4 * size_t(c.entry), c.value);
        EXPECT_EQ(prediction.Judge(table, sector).fits, c.fits) << c.what;
    }
}

// A directory sector lists short streams whose chains the placed short-stream table must hold for as
// many 64-byte sectors as their sizes need: another document's directory sector of the same writer lists
// streams of the same form, within the short stream's bounds, that this table does not chain. A corpus
// file whose streams all lie in the short stream; its second directory sector lists SummaryInformation
// (3 short sectors from 51) and DocumentSummaryInformation (2 from 54).
TEST(ContainerPrediction, ADirectorySectorsShortStreamsMustRunInThePlacedShortTable) {
    Placed book(test::CorpusFile("poi__57163.xls"));
    ASSERT_EQ(book.layout.firstMiniFatSector, 2u);
    constexpr uint32_t kSecondDirectorySector = 11;
    const size_t directory = book.ClusterOfSector(kSecondDirectorySector);
    const Bytes own = book.Block(directory);
    ASSERT_EQ(LoadU32(own.data() + 116), 51u);
    ASSERT_EQ(LoadU32(own.data() + 120), 172u);
    book.placed[directory] = -1;
    ContainerPrediction prediction(book.source, book.layout, book.file.size(), book.placed);
    prediction.Learn();

    struct Case {
        const char* what;
        size_t field;  // offset into the sector
        uint32_t value;
        bool fits;
    };
    const Case cases[] = {
        {"the document's own", 120, 172, true},
        {"a size within the same short sectors", 128 + 120, 100, true},
        {"a size one short sector longer than the chain", 120, 236, false},
        {"a start inside the chain", 116, 52, false},
        {"the start of another stream, one sector long", 116, 50, false},
    };
    for (const Case& c : cases) {
        Bytes sector = own;
        StoreU32(sector.data() + c.field, c.value);
        EXPECT_EQ(prediction.Judge(directory, sector).fits, c.fits) << c.what;
    }
}

// The summary streams of a small document lie in the short stream: the root's stream, chained by the
// placed table, puts their openings in a cluster of their own, which is then predicted: a property set's
// header naming the format its stream's name gives. In this corpus file SummaryInformation opens 192
// bytes and DocumentSummaryInformation 384 bytes into sector 9, the root's seventh.
TEST(ContainerPrediction, TheShortStreamsSummaryOpeningsArePredicted) {
    Placed book(test::CorpusFile("poi__57163.xls"));
    const size_t root = book.ClusterOfSector(9);
    const Bytes own = book.Block(root);
    ASSERT_EQ(LoadU16(own.data() + 192), 0xFFFEu);
    ASSERT_EQ(LoadU16(own.data() + 384), 0xFFFEu);
    book.placed[root] = -1;
    ContainerPrediction prediction(book.source, book.layout, book.file.size(), book.placed);
    prediction.Learn();

    EXPECT_GE(prediction.PredictedBytes(root), 96u);
    EXPECT_TRUE(prediction.Distinctive(root, prediction.PredictedBytes(root)));
    EXPECT_TRUE(prediction.Judge(root, own).fits);
    Bytes swapped = own;  // each summary stream names the other's format
    std::swap_ranges(swapped.begin() + 192 + 28, swapped.begin() + 192 + 44, swapped.begin() + 384 + 28);
    EXPECT_FALSE(prediction.Judge(root, swapped).fits);
    Bytes moved = own;  // another document's root stream, its summary a sector further on
    std::fill(moved.begin() + 192, moved.begin() + 256, 0);
    EXPECT_FALSE(prediction.Judge(root, moved).fits);
}

// Writers pad a stream's last sector, and what a property set's sections leave of its stream, with zeros:
// once the directory tells the streams' sizes, such a cluster is predicted, and a byte that is not zero
// there breaks the prediction.
// An Excel-written file, whose summary streams are property sets in sectors of their own.
TEST(ContainerPrediction, PaddingIsPredictedZero) {
    const std::string corpus = test::CorpusDir();
    ASSERT_FALSE(corpus.empty());
    const Bytes file = test::ReadFileBytes(corpus + "/libxls__fuzz_corpus_dates-leap-year-1900-xls.xls");
    ASSERT_FALSE(file.empty());
    Placed book(file);
    ContainerPrediction prediction(book.source, book.layout, book.file.size(), book.placed);
    prediction.Learn();
    size_t padded = 0;
    for (size_t c = 1; c < book.placed.size() && padded == 0; ++c)
        if (!prediction.HoldsStructure(c) && prediction.PredictedBytes(c) > 0) padded = c;
    ASSERT_GT(padded, 0u) << "a stream is padded";
    const uint32_t known = prediction.PredictedBytes(padded);
    EXPECT_EQ(prediction.Distinctive(padded, known), known >= uint32_t(kClusterBytes))
        << "padding alone is distinctive only where it fills the whole cluster";
    EXPECT_EQ(prediction.PredictedBytesIn(padded * kClusterBytes, (padded + 1) * kClusterBytes), known);
    EXPECT_TRUE(prediction.Judge(padded, book.Block(padded)).fits);
    Bytes dirty = book.Block(padded);
    dirty.back() = 0x01;
    const Verdict verdict = prediction.Judge(padded, dirty);
    EXPECT_FALSE(verdict.fits);
    EXPECT_EQ(verdict.known, known);
}

}  // namespace
}  // namespace tabulon
