// The scanner TALMERON: runs one scan in the current directory and exits
// with its status.
#include <iostream>

#include "scanner/scan_run.h"

int main() { return talm::run_scanner(std::cout); }
