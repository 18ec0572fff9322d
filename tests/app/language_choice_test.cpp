// The language rule both front ends follow: the locale of messages from the environment, overridden by
// a language option.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/language_choice.h"
#include "app/strings.h"

namespace tabulon {
namespace {

// One row of the choice table: the three locale variables as the fake environment reports them,
// the language option, and the language expected.
struct LocaleCase {
    const char* lcAll;  // null: not set
    const char* lcMessages;
    const char* lang;
    const char* option;  // "" when not given
    const char* expected;
};

// Answers only LC_ALL, LC_MESSAGES and LANG, and gives null for any other name. The case is
// captured by copy and its strings are literals, so the lookup stays valid after the caller's case
// is gone.
EnvironmentLookup FakeEnvironment(const LocaleCase& c) {
    return [c](const char* name) -> const char* {
        const std::string key = name;
        if (key == "LC_ALL") return c.lcAll;
        if (key == "LC_MESSAGES") return c.lcMessages;
        if (key == "LANG") return c.lang;
        return nullptr;
    };
}

TEST(LanguageChoice, LocaleVariablesInOrderAndTheOptionOverride) {
    // The first variable that is set and not empty decides, in the order LC_ALL, LC_MESSAGES,
    // LANG. The zh locales here give zh; every other value, including C, POSIX and de_DE, gives
    // en. A non-empty option overrides them all.
    const LocaleCase cases[] = {
        {nullptr, nullptr, nullptr, "", "en"},                         // nothing set
        {nullptr, nullptr, "C", "", "en"},
        {nullptr, nullptr, "C.UTF-8", "", "en"},
        {nullptr, nullptr, "POSIX", "", "en"},
        {nullptr, nullptr, "en_US.UTF-8", "", "en"},
        {nullptr, nullptr, "de_DE.UTF-8", "", "en"},
        {nullptr, nullptr, "zh_CN.UTF-8", "", "zh"},
        {nullptr, nullptr, "zh_TW.Big5", "", "zh"},
        {nullptr, nullptr, "zh", "", "zh"},
        {"zh_CN.UTF-8", nullptr, "en_US.UTF-8", "", "zh"},            // LC_ALL first
        {"C", "zh_CN.UTF-8", "zh_CN.UTF-8", "", "en"},
        {nullptr, "zh_CN.UTF-8", "en_US.UTF-8", "", "zh"},            // then LC_MESSAGES
        {nullptr, "en_GB.UTF-8", "zh_CN.UTF-8", "", "en"},
        {"", "", "zh_CN.UTF-8", "", "zh"},                            // empty counts as not set
        {"", "zh_CN.UTF-8", "", "", "zh"},
        {"", "", "", "", "en"},
        {nullptr, nullptr, "zh_CN.UTF-8", "en", "en"},                // the option overrides
        {"zh_CN.UTF-8", nullptr, nullptr, "en", "en"},
        {"C.UTF-8", nullptr, nullptr, "zh", "zh"},
        {nullptr, nullptr, nullptr, "zh", "zh"},
    };
    for (const LocaleCase& c : cases) {
        SCOPED_TRACE(std::string("LC_ALL=") + (c.lcAll ? c.lcAll : "(unset)") + " LC_MESSAGES=" +
                     (c.lcMessages ? c.lcMessages : "(unset)") + " LANG=" + (c.lang ? c.lang : "(unset)") +
                     " option=" + c.option);
        EXPECT_EQ(ChooseLanguage(c.option, FakeEnvironment(c)), c.expected);
    }
}

TEST(LanguageChoice, OnlyEnAndZhAreOptionValues) {
    for (const char* good : {"en", "zh"}) EXPECT_TRUE(IsLanguageOption(good)) << good;
    // The check is exact: no case folding, no region suffix and no trimming.
    for (const char* bad : {"", "EN", "zh_CN", "fr", "english", "e", "zh "}) EXPECT_FALSE(IsLanguageOption(bad)) << bad;
}

// The chosen language is state shared across the process, so the fixture records it when it is
// constructed and restores it after each test.
class AppliedLanguage : public ::testing::Test {
protected:
    void TearDown() override { SelectLanguage(before_); }

private:
    std::string before_ {CurrentLanguage()};
};

TEST_F(AppliedLanguage, SelectsTheStringTableAndRefusesUnknownValues) {
    const LocaleCase english {nullptr, nullptr, "C.UTF-8", "", "en"};
    const LocaleCase chinese {nullptr, nullptr, "zh_CN.UTF-8", "", "zh"};
    // An empty option leaves the choice to the environment. The chosen language also switches the
    // string table that LoadString reads.
    ASSERT_TRUE(ApplyLanguageChoice({}, FakeEnvironment(chinese)));
    EXPECT_EQ(CurrentLanguage(), "zh");
    EXPECT_EQ(LoadString(StringId::RootCategory), u"根目录");
    ASSERT_TRUE(ApplyLanguageChoice({}, FakeEnvironment(english)));
    EXPECT_EQ(CurrentLanguage(), "en");
    EXPECT_EQ(LoadString(StringId::RootCategory), u"Root folder");
    ASSERT_TRUE(ApplyLanguageChoice("zh", FakeEnvironment(english)));
    EXPECT_EQ(CurrentLanguage(), "zh");
    // A refused value changes nothing.
    EXPECT_FALSE(ApplyLanguageChoice("fr", FakeEnvironment(english)));
    EXPECT_EQ(CurrentLanguage(), "zh");
}

}  // namespace
}  // namespace tabulon
