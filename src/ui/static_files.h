#pragma once
// The page, its script, style sheet and images: few and small, so they are read once at start
// and served from memory.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ui {

struct StaticFile {
    std::string contentType;
    std::string bytes;
    bool page = false;  // an HTML page: gets the page's security headers, never cached
};

class StaticFiles {
  public:
    StaticFiles() = default;
    // Reads every file of a known kind under `roots` (the first root that has a path wins;
    // hidden files and folders are skipped) and serves `styleSheets`, concatenated, as
    // "app.css". Throws std::runtime_error for a missing root or style sheet.
    StaticFiles(const std::vector<std::filesystem::path>& roots,
                const std::vector<std::filesystem::path>& styleSheets);

    // `relative`: a cleaned path without its leading slash ("app.js", "loading/a.gif").
    const StaticFile* find(std::string_view relative) const;
    std::size_t size() const { return files_.size(); }

    // The decoded path of a request target without its leading slash and query, or nothing
    // for a path that tries to leave the served folders: "..", a backslash, a NUL, a segment
    // that starts with a dot, a bad %-escape.
    static std::optional<std::string> cleanPath(std::string_view target);
    // By extension; empty for a kind that is not served.
    static std::string_view contentType(std::string_view path);

  private:
    std::unordered_map<std::string, StaticFile> files_;
};

}  // namespace ui
