// ModelWriterMain.cpp: "modelwriter write TEXT MODEL" and "modelwriter dump
// MODEL TEXT". Exit code 0 on success, 1 with one message on standard error
// otherwise; the output file is replaced only on success.
#include "tools/modelwriter/ModelText.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

// Reads in binary mode, so line endings and zero bytes reach the converters unchanged.
std::string ReadFile(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    throw CModelTextError("cannot read \"" + path + "\"");
  std::ostringstream bytes;
  // Inserting an empty file sets the fail bit on the string stream, not on the file, so empty
  // input passes the check below and returns an empty string.
  bytes << file.rdbuf();
  if (file.bad())
    throw CModelTextError("cannot read \"" + path + "\"");
  return bytes.str();
}

// Writes a temporary file beside the target and renames it over the target.
void WriteFileAtomically(const std::string &path, const std::string &bytes) {
  // The process id keeps concurrent runs apart, and staying in the target's directory keeps the
  // rename within one file system.
  const std::string temporary =
      path + ".tmp" + std::to_string(static_cast<long>(getpid()));
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes buffered data, so the single test below covers a failed open, write or
    // flush.
    file.close();
    if (!file) {
      std::remove(temporary.c_str());
      throw CModelTextError("cannot write \"" + path + "\"");
    }
  }
  std::error_code error;
  // The error_code overload reports failure without throwing, which leaves room to delete the
  // temporary file first.
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::remove(temporary.c_str());
    throw CModelTextError("cannot write \"" + path + "\": " + error.message());
  }
}

} // namespace

int main(int argc, char **argv) {
  const std::string usage =
      "usage: modelwriter write TEXT MODEL | modelwriter dump MODEL TEXT";
  if (argc != 4) {
    std::cerr << "modelwriter: " << usage << "\n";
    return 1;
  }
  const std::string command = argv[1];
  const std::string input = argv[2];
  try {
    if (command == "write") {
      std::string text = ReadFile(input);
      std::string bytes;
      try {
        bytes = WriteModelFromText(text);
      } catch (const CModelTextError &error) {
        throw CModelTextError(input + ": " + error.what());
      }
      WriteFileAtomically(argv[3], bytes);
    } else if (command == "dump") {
      std::string text;
      try {
        text = DumpModelAsText(ReadFile(input));
      } catch (const CModelTextError &error) {
        throw CModelTextError(input + ": " + error.what());
      }
      WriteFileAtomically(argv[3], text);
    } else {
      // Thrown so that an unknown command shares the handler below, which prints one message and
      // returns 1.
      throw CModelTextError(usage);
    }
  } catch (const std::exception &error) {
    std::cerr << "modelwriter: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
