// fernquill: the program's entry.
#include <iostream>
#include <string>
#include <vector>

#include "app/shell/shell.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return app::shell::run(args, std::cout, std::cerr);
}
