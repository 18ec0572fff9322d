// The language of a run: the locale (LC_ALL, LC_MESSAGES, LANG) chooses Chinese or English for the
// category names, the folders that recover creates and the command line's own messages; --lang, before
// or after the subcommand, overrides it.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/mtools_image.h"
#include "support/test_environment.h"

namespace tabulon {
namespace {

namespace fs = std::filesystem;
using test::RunCommand;
using test::ShellQuote;

// The program run with exactly these locale variables (the others removed).
std::string CliWith(const std::string& locale) {
    // env -u removes the three variables the test process inherited, so only `locale` decides the
    // language. An empty `locale` runs with none of them set; "LANG=zh_CN.UTF-8" gives "env -u
    // LC_ALL -u LC_MESSAGES -u LANG LANG=zh_CN.UTF-8 'cli'".
    return "env -u LC_ALL -u LC_MESSAGES -u LANG " + locale + " " + ShellQuote(test::CliPath());
}

// Every test gets a fresh image holding the same workbook twice, as /Sales/a.xls and /b.xls, so a
// scan fills each category and recover saves two files.
class Language : public ::testing::Test {
protected:
    void SetUp() override {
        // This is an ASSERT, not a skip: without mkfs.fat and mtools these tests fail.
        ASSERT_TRUE(test::MtoolsImage::ToolsAvailable()) << "needs mkfs.fat and mtools (scripts/install-deps.sh)";
        ASSERT_TRUE(test::MakeWorkbook(dir.File("a.xls"), 40, 4, 1, 1));
        ASSERT_TRUE(image.Create(test::MtoolsImage::Format::Of(16, 16384)));
        ASSERT_TRUE(image.MakeDirectory("/Sales"));
        ASSERT_TRUE(image.WriteFile("/Sales/a.xls", test::ReadFileBytes(dir.File("a.xls"))));
        ASSERT_TRUE(image.WriteFile("/b.xls", test::ReadFileBytes(dir.File("a.xls"))));
    }
    test::TempDir dir;
    // `image` is declared after `dir`, and members are initialised in declaration order, so
    // `dir.File` is usable when `image` is built.
    test::MtoolsImage image {dir.File("stick.img")};
};

// The headings scan prints, each with its newline so that only a whole heading line matches. The
// bracketed number is the category, the first part of a node id.
const char* const kEnglishCategories[] = {"[0] Root folder\n", "[1] Lost folders\n", "[2] Found by content\n",
                                          "[3] Rebuilt from fragments\n"};
// The same four headings in Chinese, in the same order.
const char* const kChineseCategories[] = {"[0] 根目录\n", "[1] 丢失的目录\n", "[2] 原始的文件\n", "[3] 碎片扫描的文件\n"};

TEST_F(Language, ScanSpeaksTheLanguageOfTheLocaleUnlessLangSaysOtherwise) {
    struct Case {
        std::string locale;
        std::string before;  // arguments before the subcommand
        std::string after;   // arguments after the source
        bool chinese;
    };
    // The cases fix the order of precedence: LC_ALL over LC_MESSAGES over LANG. With nothing set
    // the language is English. --lang beats every locale, whether it stands before the subcommand
    // or after the source, and whether it is written "--lang zh" or "--lang=zh".
    const Case cases[] = {
        {"LANG=C.UTF-8", "", "", false},
        {"", "", "", false},  // nothing set
        {"LANG=en_US.UTF-8", "", "", false},
        {"LANG=zh_CN.UTF-8", "", "", true},
        {"LC_MESSAGES=zh_CN.UTF-8 LANG=C.UTF-8", "", "", true},
        {"LC_ALL=C.UTF-8 LC_MESSAGES=zh_CN.UTF-8", "", "", false},
        {"LANG=zh_CN.UTF-8", "--lang en", "", false},
        {"LANG=zh_CN.UTF-8", "", "--lang en", false},
        {"LANG=C.UTF-8", "", "--lang zh", true},
        {"LC_ALL=en_US.UTF-8", "--lang=zh", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale + " | " + c.before + " | " + c.after);
        // `before` goes between the program and "scan", and `after` goes after the image path.
        const auto run = RunCommand(CliWith(c.locale) + " " + c.before + " scan " + ShellQuote(image.Path()) + " " + c.after);
        ASSERT_EQ(run.exitStatus, 0) << run.output;
        for (const char* name : c.chinese ? kChineseCategories : kEnglishCategories)
            EXPECT_NE(run.output.find(name), std::string::npos) << name << "\n" << run.output;
        // Every heading in the chosen language must appear, and no heading in the other language
        // may appear.
        for (const char* name : c.chinese ? kEnglishCategories : kChineseCategories)
            EXPECT_EQ(run.output.find(name), std::string::npos) << name << "\n" << run.output;
        // The command line's own lines follow too.
        EXPECT_NE(run.output.find(c.chinese ? "数据源：" : "source: "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.chinese ? " 个扇区（" : " sectors ("), std::string::npos) << run.output;
    }
}

TEST_F(Language, RecoverNamesTheCategoryFoldersInTheChosenLanguage) {
    const std::string english = dir.File("english"), chinese = dir.File("chinese");
    // LANG asks for Chinese, but --lang en after the source wins, so the folders and messages are
    // English.
    auto run = RunCommand(CliWith("LANG=zh_CN.UTF-8") + " recover " + ShellQuote(image.Path()) + " --to " +
                          ShellQuote(english) + " --lang en");
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("saved 2 files to " + english), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("tabulon: report written to "), std::string::npos) << run.output;
    // The root-folder category keeps the source's folder layout, so a.xls lands under Sales.
    EXPECT_TRUE(fs::is_regular_file(english + "/Root folder/Sales/a.xls"));
    EXPECT_TRUE(fs::is_regular_file(english + "/Root folder/b.xls"));
    EXPECT_FALSE(fs::exists(english + "/根目录"));

    // The reverse case: a C locale, with --lang zh placed before the subcommand.
    run = RunCommand(CliWith("LANG=C.UTF-8") + " --lang zh recover " + ShellQuote(image.Path()) + " --to " + ShellQuote(chinese));
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("已保存 2 个文件到 " + chinese), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("tabulon: 报告已写入 "), std::string::npos) << run.output;
    EXPECT_TRUE(fs::is_regular_file(chinese + "/根目录/Sales/a.xls"));
    EXPECT_TRUE(fs::is_regular_file(chinese + "/根目录/b.xls"));
    EXPECT_FALSE(fs::exists(chinese + "/Root folder"));
}

TEST_F(Language, ErrorsSpeakTheLanguageAndUnknownLanguagesAreRefused) {
    // The file name has spaces, so it is quoted once here for the shell.
    const std::string missing = ShellQuote(dir.File("no such image"));
    auto run = RunCommand(CliWith("LANG=zh_CN.UTF-8") + " scan " + missing);
    EXPECT_EQ(run.exitStatus, 1);
    // The Chinese message wraps the path in Chinese quotation marks, not ASCII apostrophes.
    EXPECT_NE(run.output.find("tabulon: 无法读取数据源“" + dir.File("no such image") + "”"), std::string::npos) << run.output;
    run = RunCommand(CliWith("LANG=zh_CN.UTF-8") + " scan " + missing + " --lang en");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.output.find("tabulon: cannot open source '" + dir.File("no such image") + "' for reading"),
              std::string::npos)
        << run.output;

    // Refused values: an unsupported language, the wrong case ("EN"), a full locale name ("zh_CN")
    // and, through the shell's '', an empty argument. Each one is a usage error (status 2), caught
    // before any scanning.
    for (const char* value : {"fr", "EN", "zh_CN", "''"}) {
        SCOPED_TRACE(value);
        run = RunCommand(CliWith("LANG=C.UTF-8") + " --lang " + value + " scan " + ShellQuote(image.Path()));
        EXPECT_EQ(run.exitStatus, 2) << run.output;
        EXPECT_NE(run.output.find("is not a language of this program: use en (English) or zh (Chinese)"), std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("[0] "), std::string::npos) << run.output;  // nothing was scanned
    }
    // The refusal itself follows the locale, because the bad --lang value cannot choose a
    // language.
    run = RunCommand(CliWith("LANG=zh_CN.UTF-8") + " scan " + ShellQuote(image.Path()) + " --lang fr");
    EXPECT_EQ(run.exitStatus, 2) << run.output;
    EXPECT_NE(run.output.find("“fr”不是本程序的语言"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace tabulon
