// The @TALMPUT program: hands the command line to the add tool and prints
// to the console. Every run exits with status 0, also when the console
// cannot take the text.
#include <string>

#include "platform/console.h"
#include "tools/add_tool.h"

int main(int argc, char** argv) {
  std::string out;
  talm::run_add_tool(argc, argv, out);
  talm::write_console(out);
  return 0;
}
