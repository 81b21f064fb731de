#include "platform/os/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

bool EqualNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 32);
        if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 32);
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

bool EntryExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `name` ignoring ASCII case, or `name` itself.
std::string MatchEntry(const std::string& dir, const std::string& name) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return name;
    std::string found = name;
    while (dirent* e = readdir(d)) {
        if (EqualNoCase(e->d_name, name.c_str())) {
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

}  // namespace

std::string PlatformResolvePath(const char* path) {
    std::string p(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    if (p.empty() || EntryExists(p)) return p;

    // Walk the components, fixing the case of each one that does not exist as written.
    std::string out;
    size_t i = 0;
    if (p[0] == '/') {
        out = "/";
        i = 1;
    }
    bool missing = false;  // once a component is missing, nothing below it can exist
    while (i <= p.size()) {
        size_t slash = p.find('/', i);
        if (slash == std::string::npos) slash = p.size();
        std::string comp = p.substr(i, slash - i);
        if (!comp.empty()) {
            std::string candidate = out + comp;
            if (!missing && comp != "." && comp != ".." && !EntryExists(candidate)) {
                std::string dir = out.empty() ? "." : out;
                std::string match = MatchEntry(dir, comp);
                candidate = out + match;
                if (match == comp) missing = true;
            }
            out = candidate;
        }
        if (slash < p.size()) out += '/';
        i = slash + 1;
    }
    return out;
}

FILE* PlatformFOpen(const char* path, const char* mode) {
    FILE* f = std::fopen(PlatformResolvePath(path).c_str(), mode);
    // A folder opens for reading here but not on the engine's original file system, where
    // only files open; refuse it so that a folder is never read as a file.
    struct stat st;
    if (f && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        errno = EISDIR;
        return nullptr;
    }
    return f;
}

uint32_t PlatformGetCurrentDirectory(char* buffer, uint32_t size) {
    if (size == 0) return 0;
    if (!getcwd(buffer, size)) {
        buffer[0] = 0;
        return 0;
    }
    return static_cast<uint32_t>(std::strlen(buffer));
}

namespace {
// The file type and mode of what the path names (links followed), or 0 when nothing.
mode_t ResolvedMode(const char* path) {
    struct stat st;
    return stat(PlatformResolvePath(path).c_str(), &st) == 0 ? st.st_mode : 0;
}
}  // namespace

bool PlatformFileExists(const char* path) { return S_ISREG(ResolvedMode(path)); }

bool PlatformDirectoryExists(const char* path) { return S_ISDIR(ResolvedMode(path)); }

bool PlatformFileTime(const char* path, int64_t* ns) {
    struct stat st;
    if (stat(PlatformResolvePath(path).c_str(), &st) != 0) return false;
    *ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool PlatformCreateDirectory(const char* path) {
    std::string p = PlatformResolvePath(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (mkdir(p.c_str(), 0777) == 0) return true;
    return PlatformDirectoryExists(path);
}

bool PlatformRename(const char* from, const char* to) {
    return std::rename(PlatformResolvePath(from).c_str(), PlatformResolvePath(to).c_str()) == 0;
}

bool PlatformRemove(const char* path) {
    return std::remove(PlatformResolvePath(path).c_str()) == 0;
}

namespace {
// The longest name of a directory entry.
const size_t s_nMaxName = 255;
}  // namespace

struct PlatformReplace {
    FILE* pFile;
    std::string strTemp;
    std::string strPath;
};

PlatformReplace* PlatformBeginReplace(const char* path) {
    static std::atomic<uint32_t> s_nCount{0};
    const std::string strPath = PlatformResolvePath(path);
    const size_t nName = strPath.rfind('/') + 1;  // 0 when there is no folder part
    // A name of its own, made here and now: two writers of one file (two processes, or
    // two cache levels of one name) never share a temporary file, and an entry left
    // under that name (a link, say) is never written through. It is the final name with
    // a suffix, the name cut where the suffix would not fit a directory entry.
    for (int nTry = 0; nTry < 100; ++nTry) {
        const std::string strSuffix = "." + std::to_string(getpid()) + "-" + std::to_string(s_nCount++) + ".tmp";
        const size_t nKeep = std::min(strPath.size() - nName, s_nMaxName - strSuffix.size());
        const std::string strTemp = strPath.substr(0, nName + nKeep) + strSuffix;
        const int fd = open(strTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        FILE* f = fdopen(fd, "wb");
        if (!f) {
            close(fd);
            unlink(strTemp.c_str());
            return nullptr;
        }
        return new PlatformReplace{f, strTemp, strPath};
    }
    return nullptr;
}

FILE* PlatformReplaceStream(PlatformReplace* replace) { return replace->pFile; }

bool PlatformEndReplace(PlatformReplace* replace, bool keep) {
    if (std::ferror(replace->pFile)) keep = false;
    if (std::fclose(replace->pFile) != 0) keep = false;
    if (keep) keep = std::rename(replace->strTemp.c_str(), replace->strPath.c_str()) == 0;
    if (!keep) unlink(replace->strTemp.c_str());
    delete replace;
    return keep;
}

namespace {
std::string UpperAscii(const std::string& s) {
    std::string upper = s;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return upper;
}
}  // namespace

std::vector<std::string> PlatformListFiles(const char* dir, const char* suffix) {
    std::vector<std::string> names;
    const std::string strDir = PlatformResolvePath(dir);
    DIR* d = opendir(strDir.empty() ? "." : strDir.c_str());
    if (!d) return names;
    const size_t nSuffix = std::strlen(suffix);
    while (dirent* e = readdir(d)) {
        const size_t nName = std::strlen(e->d_name);
        if (nName < nSuffix || !EqualNoCase(e->d_name + nName - nSuffix, suffix)) continue;
        struct stat st;
        const std::string strPath = (strDir.empty() ? std::string() : strDir + "/") + e->d_name;
        if (stat(strPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(e->d_name);
    }
    closedir(d);
    // std::string compares bytes as unsigned characters.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string ua = UpperAscii(a), ub = UpperAscii(b);
        return ua != ub ? ua < ub : a < b;
    });
    return names;
}

bool PlatformSyncFile(FILE* file) {
    if (std::fflush(file) != 0) return false;
    return fsync(fileno(file)) == 0;
}
