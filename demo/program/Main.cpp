// Main.cpp: the demonstration program's process entry. The program takes no
// arguments; it is run from the data folder, its working directory.
#include "demo/Startup.h"

int main() { return WinMainEntry(nullptr, nullptr, nullptr, 0); }
