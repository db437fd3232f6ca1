// Test entry point: logging stays off unless --verbose is given.
#include <cstring>

#include <gtest/gtest.h>

#include "platform/log_internal.h"

int main(int argc, char** argv) {
  bool verbose = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--verbose") == 0)
      verbose = true;
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  zul::LogSetOpen(verbose);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
