// Registry storage. The file is line based and meant to be read by people:
//
//   ZORCONV REGISTRY 1
//   [HKEY_CLASSES_ROOT\CLSID\{C246C9F2-0B6B-48AC-80FB-A921E3C43A60}]
//   @=sz:"Zorvel Conversion Filter"
//   "Merit"=dword:00600001
//   "Pins"=hex:01,00,ff
//
// A section line names a key by its full path; the value lines below it belong to it. "@" is the
// default value. String data (sz, expand_sz, multi_sz) is written quoted when it ends in its
// terminator, which the quotes leave out; anything else is written as hex(type):bytes. Names and
// strings escape what could break a line: in quotes \\ \" and \xHH, in key names %HH.
//
// Every change takes an exclusive flock on "<file>.lock", reads the file again, applies the
// change, writes "<file>.tmp-*" in the same directory, syncs it and renames it over the file, so
// concurrent writers in other processes lose nothing and a crash leaves the old file whole. The
// lock file lives only while a change is being made.
// Readers need no lock: they always see one whole file. The parsed tree is cached against the
// file's identity (device, inode, size, modification time), which every rename changes.
#include "platform/linux/registry_store.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace zor_registry {

const char* const kRootNames[kRootCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                            "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

namespace {

const char kHeader[] = "ZORCONV REGISTRY 1";

const char kHexDigits[] = "0123456789abcdef";

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Key name characters that would break a section line, or be lost by an editor, become %HH.
void AppendKeyName(std::string& out, const std::string& name) {
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == '%' || c == '[' || c == ']' || c == '\\' || c == '"') {
            out += '%';
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0xF];
        } else {
            out += (char)c;
        }
    }
}

bool UnescapeKeyName(const std::string& in, std::string* out) {
    out->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out->push_back(in[i]);
            continue;
        }
        if (i + 2 >= in.size())
            return false;
        int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        out->push_back((char)(hi * 16 + lo));
        i += 2;
    }
    // A name no call could open is damage, like an empty one.
    return !out->empty() && out->size() <= kMaxKeyName;
}

void AppendQuoted(std::string& out, const char* p, size_t n) {
    out += '"';
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = (unsigned char)p[i];
        if (c == '\\' || c == '"') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0xF];
        } else {
            out += (char)c;
        }
    }
    out += '"';
}

// Reads a quoted string starting at line[*pos] == '"'; leaves *pos after the closing quote.
bool ReadQuoted(const std::string& line, size_t* pos, std::string* out) {
    size_t i = *pos;
    if (i >= line.size() || line[i] != '"')
        return false;
    out->clear();
    for (++i; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            *pos = i + 1;
            return true;
        }
        if (c != '\\') {
            out->push_back(c);
            continue;
        }
        if (++i >= line.size())
            return false;
        c = line[i];
        if (c == '\\' || c == '"') {
            out->push_back(c);
        } else if (c == 'x') {
            if (i + 2 >= line.size())
                return false;
            int hi = HexValue(line[i + 1]), lo = HexValue(line[i + 2]);
            if (hi < 0 || lo < 0)
                return false;
            out->push_back((char)(hi * 16 + lo));
            i += 2;
        } else {
            return false;
        }
    }
    return false;
}

const char* StringTypeName(DWORD type) {
    switch (type) {
    case REG_SZ:
        return "sz";
    case REG_EXPAND_SZ:
        return "expand_sz";
    case REG_MULTI_SZ:
        return "multi_sz";
    default:
        return nullptr;
    }
}

void AppendValue(std::string& out, const CValue& v) {
    if (v.name.empty())
        out += '@';
    else
        AppendQuoted(out, v.name.data(), v.name.size());
    out += '=';
    const char* sname = StringTypeName(v.type);
    if (sname && !v.data.empty() && v.data.back() == '\0') {
        out += sname;
        out += ':';
        AppendQuoted(out, v.data.data(), v.data.size() - 1);
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
        uint32_t d = (uint32_t)(unsigned char)v.data[0] | (uint32_t)(unsigned char)v.data[1] << 8 |
                     (uint32_t)(unsigned char)v.data[2] << 16 | (uint32_t)(unsigned char)v.data[3] << 24;
        char buf[16];
        snprintf(buf, sizeof buf, "dword:%08x", d);
        out += buf;
    } else {
        if (v.type == REG_BINARY) {
            out += "hex:";
        } else {
            out += "hex(" + std::to_string(v.type) + "):";
        }
        for (size_t i = 0; i < v.data.size(); ++i) {
            unsigned char c = (unsigned char)v.data[i];
            if (i)
                out += ',';
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0xF];
        }
    }
    out += '\n';
}

void AppendKey(std::string& out, const std::string& path, const CKey& key, bool isRoot) {
    if (!isRoot || !key.values.empty()) {
        out += '[';
        out += path;
        out += "]\n";
        for (const CValue& v : key.values)
            AppendValue(out, v);
    }
    for (const auto& child : key.children) {
        std::string sub = path + '\\';
        AppendKeyName(sub, child.second->name);
        AppendKey(out, sub, *child.second, false);
    }
}

bool ParseData(const std::string& text, DWORD* type, std::string* data) {
    size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string kind = text.substr(0, colon);
    const std::string rest = text.substr(colon + 1);
    for (DWORD t : {(DWORD)REG_SZ, (DWORD)REG_EXPAND_SZ, (DWORD)REG_MULTI_SZ}) {
        if (kind == StringTypeName(t)) {
            size_t pos = 0;
            if (!ReadQuoted(rest, &pos, data) || pos != rest.size())
                return false;
            data->push_back('\0');
            *type = t;
            return true;
        }
    }
    if (kind == "dword") {
        if (rest.size() != 8)
            return false;
        uint32_t d = 0;
        for (char c : rest) {
            int h = HexValue(c);
            if (h < 0)
                return false;
            d = d << 4 | (uint32_t)h;
        }
        *type = REG_DWORD;
        data->assign({(char)(d & 0xFF), (char)(d >> 8 & 0xFF), (char)(d >> 16 & 0xFF), (char)(d >> 24)});
        return true;
    }
    if (kind == "hex") {
        *type = REG_BINARY;
    } else if (kind.size() > 5 && kind.compare(0, 4, "hex(") == 0 && kind.back() == ')') {
        const std::string num = kind.substr(4, kind.size() - 5);
        if (num.empty() || num.size() > 10 || num.find_first_not_of("0123456789") != std::string::npos)
            return false;
        unsigned long long t = strtoull(num.c_str(), nullptr, 10);
        if (t > 0xFFFFFFFFull)
            return false;
        *type = (DWORD)t;
    } else {
        return false;
    }
    data->clear();
    if (rest.empty())
        return true;
    // Pairs of digits separated by single commas.
    if (rest.size() % 3 != 2)
        return false;
    for (size_t i = 0; i < rest.size(); i += 3) {
        int hi = HexValue(rest[i]), lo = HexValue(rest[i + 1]);
        if (hi < 0 || lo < 0 || (i + 2 < rest.size() && rest[i + 2] != ','))
            return false;
        data->push_back((char)(hi * 16 + lo));
    }
    return true;
}

// Identity of the file a cached tree was parsed from.
struct CFileId {
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    long long mtimeNs = -1;
    bool operator==(const CFileId& o) const {
        return path == o.path && dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs;
    }
};

CFileId IdOf(const std::string& path, const struct stat& st) {
    CFileId id;
    id.path = path;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtimeNs = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    return id;
}

struct CStore {
    std::mutex lock;  // one registry operation at a time within the process
    CFileId cachedId;
    std::shared_ptr<CTree> cached;
};

CStore& Store() {
    static CStore* store = new CStore;  // never destroyed: usable from static destructors
    return *store;
}

LONG ErrorFromErrno(int err, LONG otherwise) {
    switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case ENOMEM:
        return ERROR_OUTOFMEMORY;
    default:
        return otherwise;
    }
}

// Loads the file into a fresh tree. A missing file is an empty registry.
LONG LoadFile(const std::string& path, std::shared_ptr<CTree>* out, CFileId* id) {
    *out = std::make_shared<CTree>();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            *id = CFileId();
            id->path = path;
            return ERROR_SUCCESS;
        }
        return ErrorFromErrno(errno, ERROR_CANTREAD);
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return ERROR_CANTREAD;
    }
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return ERROR_CANTREAD;
        }
        if (n == 0)
            break;
        text.append(buf, (size_t)n);
    }
    close(fd);
    *id = IdOf(path, st);
    return Parse(text, out->get());
}

bool FileMatches(const CFileId& id) {
    struct stat st;
    if (stat(id.path.c_str(), &st) != 0)
        return errno == ENOENT && id.size == -1;
    return id.size != -1 && IdOf(id.path, st) == id;
}

LONG MakeDirectories(const std::string& dir) {
    if (dir.empty())
        return ERROR_SUCCESS;
    struct stat st;
    if (stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
    size_t slash = dir.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        LONG r = MakeDirectories(dir.substr(0, slash));
        if (r != ERROR_SUCCESS)
            return r;
    }
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
        return ErrorFromErrno(errno, ERROR_CANTWRITE);
    return ERROR_SUCCESS;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (size_t)n;
    }
    return true;
}

// Writes the tree beside the file and renames it into place.
LONG WriteFile(const std::string& path, const CTree& tree, CFileId* id) {
    struct stat old;
    bool exists = stat(path.c_str(), &old) == 0;
    // A file without write permission is read-only, for every user: refuse rather than replace.
    if (exists && ((old.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0))
        return ERROR_ACCESS_DENIED;
    static std::atomic<unsigned> counter{0};
    const std::string tmp = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return ErrorFromErrno(errno, ERROR_CANTWRITE);
    if (exists)
        fchmod(fd, old.st_mode & 07777);
    const std::string text = Serialize(tree);
    bool ok = WriteAll(fd, text) && fsync(fd) == 0;
    int err = errno;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        err = ok ? errno : err;
        unlink(tmp.c_str());
        return ErrorFromErrno(err, ERROR_CANTWRITE);
    }
    // The directory is not synced: after a power loss the rename may be undone, which leaves the
    // previous whole file, never a torn one (the data reached the disk before the rename).
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        *id = IdOf(path, st);
    else
        *id = CFileId();
    return ERROR_SUCCESS;
}

}  // namespace

CValue* CKey::FindValue(const std::string& n) {
    for (CValue& v : values)
        if (Fold(v.name) == Fold(n))
            return &v;
    return nullptr;
}

CKey* CKey::FindChild(const std::string& n) const {
    auto it = children.find(Fold(n));
    return it == children.end() ? nullptr : it->second.get();
}

CKey* CKey::AddChild(const std::string& n) {
    auto& slot = children[Fold(n)];
    if (!slot) {
        slot.reset(new CKey);
        slot->name = n;
    }
    return slot.get();
}

std::string Fold(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return out;
}

std::string Serialize(const CTree& tree) {
    std::string out = kHeader;
    out += '\n';
    for (int r = 0; r < kRootCount; ++r)
        AppendKey(out, kRootNames[r], tree.roots[r], true);
    return out;
}

LONG Parse(const std::string& text, CTree* tree) {
    CKey* current = nullptr;
    bool sawHeader = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        if (!sawHeader) {
            if (line != kHeader)
                return ERROR_BADDB;
            sawHeader = true;
            continue;
        }
        if (line[0] == '[') {
            if (line.back() != ']')
                return ERROR_BADDB;
            const std::string path = line.substr(1, line.size() - 2);
            size_t cut = path.find('\\');
            const std::string rootName = path.substr(0, cut);
            current = nullptr;
            for (int r = 0; r < kRootCount; ++r)
                if (rootName == kRootNames[r])
                    current = &tree->roots[r];
            if (!current)
                return ERROR_BADDB;
            while (cut != std::string::npos) {
                size_t next = path.find('\\', cut + 1);
                std::string name;
                if (!UnescapeKeyName(path.substr(cut + 1, next == std::string::npos ? std::string::npos
                                                                                  : next - cut - 1),
                                     &name))
                    return ERROR_BADDB;
                current = current->AddChild(name);
                cut = next;
            }
            continue;
        }
        if (!current)
            return ERROR_BADDB;
        CValue v;
        size_t at = 0;
        if (line[0] == '@') {
            at = 1;
        } else if (!ReadQuoted(line, &at, &v.name) || v.name.empty() || v.name.size() > kMaxValueName) {
            return ERROR_BADDB;
        }
        if (at >= line.size() || line[at] != '=')
            return ERROR_BADDB;
        if (!ParseData(line.substr(at + 1), &v.type, &v.data))
            return ERROR_BADDB;
        if (CValue* existing = current->FindValue(v.name))
            *existing = std::move(v);
        else
            current->values.push_back(std::move(v));
    }
    // An empty file is an empty registry; any content must start with the header.
    return sawHeader || text.find_first_not_of("\r\n") == std::string::npos ? ERROR_SUCCESS
                                                                            : ERROR_BADDB;
}

std::string RegistryPath() {
    const char* env = getenv("ZORCONV_REGISTRY");
    if (env && *env)
        return env;
    const char* xdg = getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/zorconv/registry";
    const char* home = getenv("HOME");
    if (!home || !*home) {
        struct passwd* pw = getpwuid(getuid());
        home = pw && pw->pw_dir ? pw->pw_dir : "/tmp";
    }
    return std::string(home) + "/.local/share/zorconv/registry";
}

namespace {

// Takes the exclusive lock that serialises writers of all processes. The lock file is removed by
// each holder when it is done, so a lock counts only while its file is still the one at lockPath:
// a waiter that wakes up holding a removed file closes it and tries again.
LONG LockFile(const std::string& lockPath, int* pfd) {
    for (;;) {
        int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return ErrorFromErrno(errno, ERROR_CANTWRITE);
        int rc;
        while ((rc = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (rc != 0) {
            close(fd);
            return ERROR_LOCK_VIOLATION;
        }
        struct stat held, current;
        if (fstat(fd, &held) == 0 && stat(lockPath.c_str(), &current) == 0 && held.st_dev == current.st_dev &&
            held.st_ino == current.st_ino) {
            *pfd = fd;
            return ERROR_SUCCESS;
        }
        close(fd);
    }
}

// The file actually read and replaced: a symbolic link is followed, so that writing (which
// renames a new file into place) updates the file it points at instead of replacing the link.
std::string StoragePath() {
    std::string path = RegistryPath();
    struct stat st;
    // Link by link, so that a link to a file not created yet is followed too.
    for (int hops = 0; hops < 40 && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode); ++hops) {
        char target[PATH_MAX];
        ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0)
            break;
        std::string next(target, (size_t)n);
        size_t slash = path.rfind('/');
        if (next[0] != '/' && slash != std::string::npos)
            next = path.substr(0, slash + 1) + next;
        path = next;
    }
    return path;
}

}  // namespace

LONG Read(const std::function<LONG(const CTree&)>& fn) {
    CStore& s = Store();
    std::lock_guard<std::mutex> guard(s.lock);
    const std::string path = StoragePath();
    if (!s.cached || s.cachedId.path != path || !FileMatches(s.cachedId)) {
        std::shared_ptr<CTree> tree;
        CFileId id;
        s.cached.reset();
        LONG r = LoadFile(path, &tree, &id);
        if (r != ERROR_SUCCESS)
            return r;
        s.cached = std::move(tree);
        s.cachedId = id;
    }
    return fn(*s.cached);
}

LONG Modify(const std::function<LONG(CTree&, bool& changed)>& fn) {
    CStore& s = Store();
    std::lock_guard<std::mutex> guard(s.lock);
    const std::string path = StoragePath();
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        LONG r = MakeDirectories(path.substr(0, slash));
        if (r != ERROR_SUCCESS)
            return r;
    }
    const std::string lockPath = path + ".lock";
    int lfd = -1;
    LONG r = LockFile(lockPath, &lfd);
    if (r != ERROR_SUCCESS)
        return r;
    std::shared_ptr<CTree> tree;
    CFileId id;
    r = LoadFile(path, &tree, &id);
    if (r == ERROR_SUCCESS) {
        bool changed = false;
        r = fn(*tree, changed);
        if (changed) {
            // Even a failing operation may have changed nothing worth keeping; only success writes.
            LONG w = r == ERROR_SUCCESS ? WriteFile(path, *tree, &id) : ERROR_SUCCESS;
            if (w != ERROR_SUCCESS)
                r = w;
        }
        if (r == ERROR_SUCCESS && id.path == path) {
            s.cached = std::move(tree);
            s.cachedId = id;
        } else {
            s.cached.reset();
        }
    } else {
        s.cached.reset();
    }
    // Removed while still held, so no lock file is left beside the registry; a writer waiting
    // on this one finds it gone and takes a fresh one.
    unlink(lockPath.c_str());
    flock(lfd, LOCK_UN);
    close(lfd);
    return r;
}

}  // namespace zor_registry
