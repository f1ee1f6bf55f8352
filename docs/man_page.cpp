// Writes the man page: its template (docs/brelvane.1.in, the version filled in), with the entry
// of every option of the option table after the heading of the options.
//
//   brelvane_man_page TEMPLATE OUTPUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "convert/option_table.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: brelvane_man_page TEMPLATE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  std::ofstream out(argv[2], std::ios::binary);
  if (!in || !out) {
    std::cerr << "brelvane_man_page: cannot read " << argv[1] << " or write " << argv[2] << "\n";
    return 1;
  }
  bool written = false;
  for (std::string line; std::getline(in, line);) {
    out << line << '\n';
    if (line != ".SH OPTIONS") continue;
    for (const brelvane::OptionSpec& option : brelvane::option_table) {
      if (option.manual != nullptr) out << ".TP\n" << option.manual;
    }
    written = true;
  }
  out.flush();
  if (!written || !out) {
    std::cerr << "brelvane_man_page: " << (written ? "cannot write the page" : "no .SH OPTIONS")
              << "\n";
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
