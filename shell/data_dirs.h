#pragma once
// Where the program's data (pictures, icon, Ruffle) lie: share/telvoro beside
// the program's bin/ wherever it was installed, then the configured prefix. A
// program in the build tree finds the build tree's share/telvoro, which links
// to the sources' files; nothing else of the tree is known to the program.

#include <string>
#include <vector>

namespace telvoro::shell {

// The data directories, most likely first: the first share/telvoro found
// beside a folder the program lies in (<prefix>/bin/telvoro gives
// <prefix>/share/telvoro), then the configured prefix's.
std::vector<std::string> DataDirectories();

// The full path of a data file, or the empty string when none is found.
std::string FindDataFile(const std::string& name);

}  // namespace telvoro::shell
