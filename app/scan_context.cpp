/*
 * Holds the process-wide scan state for the loaded source. Global creates the single instance on
 * first use, and its constructor titles the four categories from the string table in whatever
 * language is selected at that moment. ResetForLoad empties the results and volume facts between
 * loads but keeps the source name and the fragment block store object. FragmentBlocks creates that
 * store lazily.
 */
#include "app/scan_context.h"

#include "app/strings.h"
#include "fragment/blocks/block_store.h"

namespace tabulon {

ScanContext::ScanContext() { TitleCategories(); }

ScanContext::~ScanContext() = default;

BlockStore& ScanContext::FragmentBlocks() {
    // Created on first use and only cleared, never freed, by later loads.
    if (!fragmentBlocks) fragmentBlocks = std::make_unique<BlockStore>();
    return *fragmentBlocks;
}

std::array<ResultCategory*, 4> ScanContext::Categories() {
    return {&rootCategory, &lostCategory, &originalCategory, &fragmentCategory};
}

std::array<const ResultCategory*, 4> ScanContext::Categories() const {
    return {&rootCategory, &lostCategory, &originalCategory, &fragmentCategory};
}

void ScanContext::TitleCategories() {
    static constexpr int kTitles[4] = {StringId::RootCategory, StringId::LostCategory, StringId::OriginalCategory,
                                       StringId::FragmentCategory};
    auto categories = Categories();
    for (size_t i = 0; i < categories.size(); ++i) {
        categories[i]->kind = ResultNodeKind::Category;
        categories[i]->name = std::u16string(LoadString(kTitles[i]));
    }
}

const char* ScanContext::FileSystemName() const {
    switch (fatType) {
        case FatType::Fat12: return "FAT12";
        case FatType::Fat16: return "FAT16";
        case FatType::Fat32: return "FAT32";
        case FatType::None: break;
    }
    // Used when the mount could not tell FAT12, FAT16 and FAT32 apart by cluster count.
    return BootSectorKindName(fatKind);
}

void ScanContext::ResetForLoad() {
    listedStarts.clear();
    for (ResultCategory* category : Categories()) category->ClearChildren();
    originalStarts.clear();
    // The boot-sector copy is zeroed and the fragment openings are detached alongside the store
    // they were built from.
    bootCopy.fill(0);
    fatFound = false;
    fatKind = BootSectorKind::None;
    fatType = FatType::None;
    partitionStart = 0;
    dataStartSector = 0;
    fragmentTargetSize = 0;
    fragmentOrigins.clear();
    if (fragmentBlocks) fragmentBlocks->Clear();
    fragmentTableSectors.clear();
    fragmentOpenings.Attach(nullptr);
    hasResults = false;
}

ScanContext& ScanContext::Global() {
    // A function-local static, so it is constructed once, on first call, and C++ makes that
    // construction thread-safe.
    static ScanContext context;
    return context;
}

}  // namespace tabulon
