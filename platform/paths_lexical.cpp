#include "platform/paths_lexical.h"

#include <vector>

namespace platform {

std::string LexicalFullPath(const std::string& path, const std::string& currentDirectory) {
    if (path.empty()) return path;
    const std::string joined = path.front() == '/' ? path : currentDirectory + "/" + path;

    std::vector<std::string> components;
    std::size_t begin = 0;
    while (begin <= joined.size()) {
        std::size_t slash = joined.find('/', begin);
        if (slash == std::string::npos) slash = joined.size();
        const std::string component = joined.substr(begin, slash - begin);
        if (component == "..") {
            if (!components.empty()) components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        begin = slash + 1;
    }

    std::string full;
    for (const std::string& component : components) full += "/" + component;
    if (full.empty() || path.back() == '/') full += "/";
    return full;
}

}  // namespace platform
