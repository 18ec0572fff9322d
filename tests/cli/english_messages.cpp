// The command line's tests read its English texts: every run they start speaks English, whatever the
// locale of the shell that runs the tests, unless a test sets the language itself.

#include <gtest/gtest.h>

#include <cstdlib>

namespace tabulon {
namespace {

class EnglishMessages : public ::testing::Environment {
public:
    void SetUp() override { setenv("LC_ALL", "C.UTF-8", 1); }
};

[[maybe_unused]] ::testing::Environment* const kEnglishMessages = ::testing::AddGlobalTestEnvironment(new EnglishMessages);

}  // namespace
}  // namespace tabulon
