// The main of every test program: GoogleTest's, after setting the one piece
// of environment the program itself sets at its start (program/main.cpp calls
// tune_software_renderer), so that GL windows made inside a test rasterise
// on their drawing threads as the program's do, however ctest is started.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("LP_NUM_THREADS", "0", 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
