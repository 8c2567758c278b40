// The test programs' main: GoogleTest's, with standard output unbuffered,
// so that no child of fork() inherits lines the test has not written yet
// and writes them onto a terminal or into a pipe of its own.
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
