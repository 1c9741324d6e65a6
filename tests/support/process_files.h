#pragma once
// Small readings of the process and its files that tests of several libraries share; header
// only, so a test links nothing more for them.
#include <fstream>
#include <iterator>
#include <string>

// The process's file-creation mask, read without changing it (it is process-wide, and other
// threads may create files meanwhile); -1 when it cannot be read.
inline int CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return std::stoi(line.substr(6), nullptr, 8);
  return -1;
}

// The whole file as text; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
