// One embedded interpreter for every test of this folder.
#include <gtest/gtest.h>
#include <pybind11/embed.h>

int main(int argc, char** argv) {
  pybind11::scoped_interpreter interpreter;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
