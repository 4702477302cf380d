// The @TALMCUT program: hands the command line to the delete tool and prints
// to the console. Every run exits with status 0, also when the console
// cannot take the text.
#include <string>

#include "platform/console.h"
#include "tools/delete_tool.h"

int main(int argc, char** argv) {
  std::string out;
  talm::run_delete_tool(argc, argv, out);
  talm::write_console(out);
  return 0;
}
