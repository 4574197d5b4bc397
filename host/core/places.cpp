/*
 * Anchors the run's paths to the starting folder, enters the DOS folder when one is set, and then
 * refuses outputs that would overwrite an input or each other. The settings are edited in place
 * and the current folder changes for the whole process, so relative paths mean something else
 * afterwards.
 */
#include "host/core/places.h"
#include "host/core/host_error.h"
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct named_path {
    const char* variable;
    std::string* path;
};

// Empty stays empty, since that means no file; an absolute path replaces the base. With base
// /home/u, out/../run.gif becomes /home/u/run.gif.
void make_absolute(std::string& path, const fs::path& base) {
    if (!path.empty()) path = (base / path).lexically_normal().string();
}

// One file, by name or, both being there, by what they are (two links to one file).
bool same_file(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa, sb;
    // Both files must exist for this test, so an output not yet created can match by name only.
    // Inode numbers repeat across devices, hence the two comparisons.
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace

std::string settle_places(host_settings& s) {
    std::error_code error;
    fs::path here = fs::current_path(error);
    if (error) throw host_error("the current folder: " + error.message());
    std::vector<named_path> outputs = {{"VGAKIT_GIF", &s.gif_file},
                                       {"VGAKIT_TRACE", &s.trace},
                                       {"VGAKIT_KEY_LOG", &s.key_log},
                                       {"VGAKIT_FRAME_LOG", &s.frame_log}};
    // Leaving the folder the paths are relative to, they are made absolute first.
    std::string user_folder;
    // Kept as given for the error line, because dos_folder is rewritten before chdir can fail.
    const std::string asked = s.dos_folder;
    if (!s.dos_folder.empty()) {
        for (named_path& o : outputs) make_absolute(*o.path, here);
        for (std::string* p : {&s.capture_dir, &s.png_dir, &s.key_script, &s.dos_folder})
            make_absolute(*p, here);
        if (chdir(s.dos_folder.c_str()) != 0)
            throw host_error("VGAKIT_DOS_FOLDER=" + asked + ": " + std::strerror(errno));
        user_folder = here.string();
    }
    // Read again after the possible chdir: the picture belongs to this folder, the outputs to the
    // starting one.
    fs::path dos_folder = fs::current_path(error);
    auto absolute = [&](const std::string& p) { return (here / p).lexically_normal().string(); };
    std::string picture = (dos_folder / "sprite.pcx").lexically_normal().string();
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const named_path& o = outputs[i];
        if (o.path->empty()) continue;
        std::string path = absolute(*o.path);
        std::string named = std::string(o.variable) + "=" + *o.path;
        if (same_file(path, picture)) throw host_error(named + ": that is the program's picture");
        if (!s.key_script.empty() && same_file(path, absolute(s.key_script)))
            throw host_error(named + ": that is the key script (VGAKIT_KEYS)");
        // Looking at earlier entries only compares each pair once and never a path with itself.
        for (std::size_t j = 0; j < i; ++j) {
            if (!outputs[j].path->empty() && same_file(path, absolute(*outputs[j].path)))
                throw host_error(named + ": " + outputs[j].variable + " names that file too");
        }
    }
    return user_folder;
}
