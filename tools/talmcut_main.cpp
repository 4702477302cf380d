// The @TALMCUT program: hands the command line to the delete tool and prints
// to the console. Every run exits with status 0.
#include <iostream>

#include "tools/delete_tool.h"

int main(int argc, char** argv) {
  talm::run_delete_tool(argc, argv, std::cout);
  return 0;
}
