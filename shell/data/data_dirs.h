#pragma once
// Where the program's data (pictures, icon, Ruffle) lie: share/telvoro beside
// the program's bin/ wherever it was installed, then the configured prefix. A
// program in the build tree finds the build tree's share/telvoro, which links
// to the sources' files. No other folder is looked in: what a data directory
// holds (Ruffle) goes into every page.

#include <string>
#include <vector>

namespace telvoro::shell {

// The data directories, most likely first: the build tree's share/telvoro for
// a program of the tree that made it, else <prefix>/share/telvoro for a program
// at <prefix>/bin/telvoro, when there is one; then the configured prefix's.
// A directory that others may have written to is left out, and standard error
// says so, once.
std::vector<std::string> DataDirectories();
// The same for a program at that path (absolute, links resolved).
std::vector<std::string> DataDirectoriesOf(const std::string& program);

// Why the program may not take data from the folder, or the empty string when
// it may: the folder and each folder above it, links resolved, must belong to
// root or to the user and be writable by nobody else. A folder that others may
// write to counts only with the sticky bit (as /tmp), whose folders can be
// taken away only by their owners, and never as the data folder itself.
std::string WhyNotADataFolder(const std::string& folder, unsigned user);

// The full path of a data file, or the empty string when none is found.
std::string FindDataFile(const std::string& name);

}  // namespace telvoro::shell
