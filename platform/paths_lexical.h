// Lexical path arithmetic, without asking the file system.
#pragma once

#include <string>

namespace platform {

// `path` joined to the absolute folder `currentDirectory` unless it is
// absolute itself, with empty and "." components dropped and each ".."
// removing the component before it (".." of the root is the root). A
// trailing "/" of `path` is kept. The empty text stays empty.
std::string LexicalFullPath(const std::string& path, const std::string& currentDirectory);

}  // namespace platform
