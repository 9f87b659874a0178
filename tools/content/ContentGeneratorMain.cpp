// ContentGeneratorMain.cpp: contentgenerator FOLDER writes the sample
// content below the folder.
#include "tools/content/ContentGenerator.h"

#include <cstdio>
#include <exception>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: contentgenerator FOLDER\n");
    return 2;
  }
  try {
    GenerateContent(argv[1]);
  } catch (const std::exception &error) {
    std::fprintf(stderr, "contentgenerator: %s\n", error.what());
    return 1;
  }
  return 0;
}
