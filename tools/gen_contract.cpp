// Writes the front end's command contract from the real command table: to the
// file given, or to standard output.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "boot/boot.h"
#include "command/contract.h"

int main(int argc, char** argv) {
  auto text = tv::contract_ts(*tv::build_command_table(), tv::build_synced_records());
  if (!text) {
    std::cerr << "gen_contract: " << text.error().message() << "\n";
    return 1;
  }
  if (argc < 2) {
    std::cout << *text;
    return 0;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << *text;
  out.close();
  if (!out) {
    std::cerr << "gen_contract: can't write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
