// The desktop program's tests run the real widgets without a display.

#include <QApplication>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "fragment/records/record_succession_table.h"

int main(int argc, char** argv) {
    // ctest sets the platform per test; test discovery runs this program without it.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (tabulon::LoadProcessSuccessionTable() != tabulon::SuccessionTableError::None) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
