// The @TALMSEE program: hands the command line to the list tool and prints
// to the console. Every run exits with status 0.
#include <iostream>

#include "tools/list_tool.h"

int main(int argc, char** argv) {
  talm::run_list_tool(argc, argv, std::cout);
  return 0;
}
