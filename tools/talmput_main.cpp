// The @TALMPUT program: hands the command line to the add tool and prints
// to the console. Every run exits with status 0.
#include <iostream>

#include "tools/add_tool.h"

int main(int argc, char** argv) {
  talm::run_add_tool(argc, argv, std::cout);
  return 0;
}
