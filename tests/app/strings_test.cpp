// The string table: every text in both languages with the same placeholders, the selected language's
// texts and help text.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/help_text.h"
#include "app/strings.h"

namespace tabulon {
namespace {

// The placeholders of a text in order ("%s", "%d"); "%%" is a plain percent sign.
std::u16string Placeholders(std::u16string_view text) {
    // After any '%' the next character is skipped as well, so "%%" is consumed as one unit and
    // cannot start a placeholder.
    std::u16string found;
    // The bound i + 1 < size ignores a lone trailing '%'; "100%% %" therefore yields "".
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'%') continue;
        if (text[i + 1] == u's' || text[i + 1] == u'd') found += text[i + 1];
        ++i;
    }
    return found;
}

// Records the current language when each test's fixture is built and restores it in TearDown, so a
// test's SelectLanguage calls do not reach later tests.
class StringsInTwoLanguages : public ::testing::Test {
protected:
    void TearDown() override { SelectLanguage(before_); }

private:
    std::string before_ {CurrentLanguage()};
};

TEST_F(StringsInTwoLanguages, EveryIdHasATextInBothLanguagesWithTheSamePlaceholders) {
    const std::vector<std::string_view> languages = LanguageCodes();
    // The order is part of the check: Chinese first, then English.
    ASSERT_EQ(languages, (std::vector<std::string_view> {"zh", "en"}));
    const std::vector<int> ids = StringIds();
    // The numbered texts, the desktop program's and the command line's are all there.
    for (int id : {StringId::RootCategory, StringId::FragmentCategory, StringId::ProductName, StringId::PreparingData,
                   StringId::UnreadableTableSectors, StringId::CannotOpenSource, StringId::SavedFilesTo,
                   StringId::NoNodeInTree})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
    for (int id : ids) {
        SCOPED_TRACE(id);
        const std::u16string_view chinese = LoadString(id, "zh");
        const std::u16string_view english = LoadString(id, "en");
        EXPECT_FALSE(chinese.empty());
        EXPECT_FALSE(english.empty());
        // Same placeholders in the same order means one argument list formats either language's
        // text.
        EXPECT_EQ(Placeholders(english), Placeholders(chinese));
    }
}

TEST_F(StringsInTwoLanguages, PlaceholdersAreFoundInOrder) {
    EXPECT_EQ(Placeholders(u"a %s b %d c %% d %s"), u"sds");
    EXPECT_EQ(Placeholders(u"100%% %"), u"");
}

TEST_F(StringsInTwoLanguages, TheSelectedLanguageSpeaksAndTheChineseTextsStayTheProgramsOwn) {
    struct Expected {
        int id;
        std::u16string_view chinese;
        std::u16string_view english;
    };
    const Expected categories[] = {
        {StringId::RootCategory, u"根目录", u"Root folder"},
        {StringId::LostCategory, u"丢失的目录", u"Lost folders"},
        {StringId::OriginalCategory, u"原始的文件", u"Found by content"},
        {StringId::FragmentCategory, u"碎片扫描的文件", u"Rebuilt from fragments"},
        {StringId::ScanningFragments, u"正在扫描文件内容.... 找到 %d 个", u"Scanning file contents... %d found"},
    };
    for (const Expected& e : categories) {
        // A locale-style name such as "zh_CN.UTF-8" is accepted and selects the Chinese table.
        ASSERT_TRUE(SelectLanguage("zh_CN.UTF-8"));
        EXPECT_EQ(LoadString(e.id), e.chinese);
        ASSERT_TRUE(SelectLanguage("en"));
        EXPECT_EQ(LoadString(e.id), e.english);
    }
    // No table for this name: the current one stays.
    EXPECT_FALSE(SelectLanguage("fr_FR.UTF-8"));
    EXPECT_EQ(CurrentLanguage(), "en");
    // An id with no entry yields an empty text.
    EXPECT_TRUE(LoadString(999999).empty());
}

TEST_F(StringsInTwoLanguages, TheHelpTextFollowsTheLanguage) {
    ASSERT_TRUE(SelectLanguage("en"));
    const std::u16string english = HelpText();
    for (std::u16string_view part : {u"Block size", u"Scan files by their folder structure", u"Root folder",
                                     u"Rebuilt from fragments", u"disk group"})
        EXPECT_NE(english.find(part), std::u16string::npos) << std::string(part.begin(), part.end());
    // Each language's help text contains no category name from the other language.
    EXPECT_EQ(english.find(u"根目录"), std::u16string::npos);
    ASSERT_TRUE(SelectLanguage("zh"));
    const std::u16string chinese = HelpText();
    EXPECT_NE(chinese.find(u"碎片扫描的文件"), std::u16string::npos);
    EXPECT_EQ(chinese.find(u"Block size"), std::u16string::npos);
}

}  // namespace
}  // namespace tabulon
