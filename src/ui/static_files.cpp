/*
 * Loads the served files into memory once, in the constructor, and only answers lookups
 * afterwards. cleanPath turns a request target into the decoded relative path that find takes as
 * its key, or rejects it. contentType decides both which files get loaded and the content type
 * each one is served with.
 */
#include "ui/static_files.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ui {
namespace fs = std::filesystem;

namespace {

std::string readWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

StaticFiles::StaticFiles(const std::vector<fs::path>& roots,
                         const std::vector<fs::path>& styleSheets) {
    for (const auto& root : roots) {
        if (!fs::is_directory(root))
            throw std::runtime_error("static folder " + root.string() + " not found");
        for (auto it = fs::recursive_directory_iterator(root);
             it != fs::recursive_directory_iterator(); ++it) {
            std::string name = it->path().filename().string();
            // A dot-name is skipped, and disable_recursion_pending keeps the iterator out of a
            // hidden folder, so nothing under it is loaded.
            if (!name.empty() && name[0] == '.') {
                it.disable_recursion_pending();
                continue;
            }
            if (!it->is_regular_file()) continue;
            // Keys use forward slashes on every platform, e.g. root/loading/a.gif gives
            // "loading/a.gif".
            std::string relative = fs::relative(it->path(), root).generic_string();
            auto type = contentType(relative);
            // Unknown kinds are never loaded; a key already present came from an earlier root, and
            // that earlier file wins.
            if (type.empty() || files_.count(relative)) continue;
            files_.emplace(relative, StaticFile{std::string(type), readWhole(it->path()),
                                                type.starts_with("text/html")});
        }
    }
    if (!styleSheets.empty()) {
        std::string css;
        for (const auto& sheet : styleSheets) {
            if (!fs::is_regular_file(sheet))
                throw std::runtime_error("style sheet " + sheet.string() + " not found");
            css += readWhole(sheet);
            // Each sheet is made to end in a newline, so one sheet's last line cannot run into the
            // next.
            if (!css.empty() && css.back() != '\n') css += '\n';
        }
        // operator[] replaces any app.css that was read from the roots.
        files_["app.css"] = StaticFile{std::string(contentType("app.css")), std::move(css), false};
    }
}

const StaticFile* StaticFiles::find(std::string_view relative) const {
    auto it = files_.find(std::string(relative));
    return it == files_.end() ? nullptr : &it->second;
}

std::optional<std::string> StaticFiles::cleanPath(std::string_view target) {
    // The query is cut before decoding, e.g. "/loading/a.gif?v=2" yields "loading/a.gif".
    target = target.substr(0, target.find('?'));
    if (target.empty() || target[0] != '/') return std::nullopt;
    std::string path;
    for (std::size_t i = 1; i < target.size(); ++i) {
        char c = target[i];
        if (c == '%') {
            // Two characters must follow the '%', so "/a%4" is refused.
            if (i + 2 >= target.size()) return std::nullopt;
            int hi = hexValue(target[i + 1]), lo = hexValue(target[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        path += c;
    }
    // Checked after decoding, so an escaped dot pair, backslash or NUL is caught too.
    if (path.find("..") != std::string::npos || path.find('\\') != std::string::npos ||
        path.find('\0') != std::string::npos)
        return std::nullopt;
    // Checks each slash-separated segment: an empty one in a non-empty path is refused, as is one
    // that starts with a dot. "/" alone yields the empty path.
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end == start && !path.empty()) return std::nullopt;  // "//" or a trailing slash
        if (end > start && path[start] == '.') return std::nullopt;
        start = end + 1;
    }
    return path;
}

std::string_view StaticFiles::contentType(std::string_view path) {
    auto dot = path.rfind('.');
    // No dot, or a dot only in a folder name like "v1.2/x", means no type.
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return {};
    std::string ext(path.substr(dot + 1));
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const std::unordered_map<std::string, std::string_view> types = {
        {"html", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json; charset=utf-8"},
        {"png", "image/png"},
        {"gif", "image/gif"},
        {"svg", "image/svg+xml"},
        {"ico", "image/x-icon"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"webp", "image/webp"},
        {"woff2", "font/woff2"},
    };
    auto it = types.find(ext);
    return it == types.end() ? std::string_view{} : it->second;
}

}  // namespace ui
