// Shared pieces of the end-to-end tests: the demo set written once per test
// run (tests copy it into their own scratch folders), file listing and copying.
#pragma once

#include <string>
#include <vector>

namespace VektoraCliTest {

// A folder holding the demo instruments, written by `vektora-cli demo` once
// for the whole test program (it is removed when the program ends).
const std::string& DemoDir();

// The demo's file names (sorted).
std::vector<std::string> DemoFiles();

// Copies the named files of a folder (all when names is empty) into another.
void CopyFiles(const std::string& from, const std::string& to, const std::vector<std::string>& names = {});

// The names of the files in a folder (sorted); empty when it does not exist.
std::vector<std::string> ListFiles(const std::string& dir);

bool Contains(const std::string& text, const std::string& part);

} // namespace VektoraCliTest
