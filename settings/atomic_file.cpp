// Small files read without blocking and replaced atomically (see
// atomic_file.h).
#include "settings/atomic_file.h"

#include "platform/posix/file_descriptor.h"

#include "platform/kits/text.h"
#include "platform/kits/translation.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <random>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// How long a save waits for the save before it in the same folder.
constexpr auto kTurnWait = std::chrono::seconds(1);
constexpr auto kTurnPoll = std::chrono::milliseconds(2);
// The six characters mkstemp puts in place of XXXXXX.
constexpr size_t kTemporarySuffix = 6;

// The exclusive lock on a folder that saves into it take in turn, held
// while it lives.  held() is false when the lock could not be had within
// kTurnWait or the folder cannot be locked at all (some network file
// systems).
class FolderTurn {
public:
    explicit FolderTurn(int dir_fd) : fd_(dir_fd) {
        if (fd_ < 0) return;
        const auto give_up = std::chrono::steady_clock::now() + kTurnWait;
        for (;;) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            if (std::chrono::steady_clock::now() >= give_up) return;
            std::this_thread::sleep_for(kTurnPoll);
        }
    }
    ~FolderTurn() {
        if (held_) ::flock(fd_, LOCK_UN);
    }
    FolderTurn(const FolderTurn&) = delete;
    FolderTurn& operator=(const FolderTurn&) = delete;
    bool held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

// The last part of `path`.
std::string base_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Removes from the folder open as `dir_fd` the temporary files of `base`
// that are regular files owned by this user or by the owner of the old
// file (status `old`, or null).  Only called while the folder's turn is
// held, so none of them belongs to a save that is still running.
void remove_stale_temporaries(int dir_fd, const std::string& base, const struct stat* old) {
    const uid_t owner = ::geteuid(), old_owner = old ? old->st_uid : owner;
    const int list_fd = ::dup(dir_fd);
    if (list_fd < 0) return;
    DIR* dir = ::fdopendir(list_fd);
    if (!dir) {
        ::close(list_fd);
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir)) {
        if (!is_temporary_name(base, e->d_name)) continue;
        struct stat st;
        if (::fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (st.st_uid == owner || st.st_uid == old_owner) stale.push_back(e->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : stale) ::unlinkat(dir_fd, name.c_str(), 0);
}

// Writes all of `text` to fd.
bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

namespace {

// read_small_file of `name` in the folder `dir_fd` (AT_FDCWD: the working
// folder); with `no_link` a symbolic link there is not followed but
// refused as not a regular file.
int read_small_file_in(int dir_fd, const std::string& name, bool no_link, size_t max_bytes, std::string* text,
                       struct stat* st) {
    if (::fstatat(dir_fd, name.c_str(), st, no_link ? AT_SYMLINK_NOFOLLOW : 0) != 0) return errno;
    if (!S_ISREG(st->st_mode)) return kNotRegularFile;
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (no_link ? O_NOFOLLOW : 0);
    FileDescriptor fd(::openat(dir_fd, name.c_str(), flags));
    if (fd.get() < 0) return no_link && errno == ELOOP ? kNotRegularFile : errno;
    if (::fstat(fd.get(), st) != 0) return errno;
    if (!S_ISREG(st->st_mode)) return kNotRegularFile;
    if (st->st_size > off_t(max_bytes)) return EFBIG;
    const size_t start = text->size();
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        text->append(buf, size_t(n));
        if (text->size() - start > max_bytes) return EFBIG;
    }
}

// A new temporary file for `base` in the folder `dir_fd`, made as mkstemp
// would (its name in *name, mode 0600, never an existing name or a link).
int make_temporary_in(int dir_fd, const std::string& base, std::string* name) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string candidate = "." + base + ".";
        for (size_t i = 0; i < kTemporarySuffix; ++i) candidate += kLetters[random() % (sizeof kLetters - 1)];
        const int fd = ::openat(dir_fd, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) {
            *name = candidate;
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// A symbolic link that follow_links does not follow, and whose it is.
struct ForeignLink {
    std::string link, owner;
};

// The file that `path` finally names: symbolic links in its last part are
// followed (a relative link from the link's own folder) until a path that
// is not a link, existing or not; false with *err = ELOOP after 40 links.
// A link that another user (not root) owns is not followed: false with
// *err = EPERM and *foreign naming it.
bool follow_links(const std::string& path, std::string* target, int* err, ForeignLink* foreign) {
    std::string p = path;
    for (int links = 0; links < 40; ++links) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = p;
            return true;
        }
        if (owned_by_another_user(st, &foreign->owner)) {
            foreign->link = p;
            *err = EPERM;
            return false;
        }
        std::vector<char> buf(size_t(std::max<off_t>(st.st_size, 255)) + 1);
        ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size());
        if (n < 0 || size_t(n) >= buf.size()) {
            *err = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        std::string link(buf.data(), size_t(n));
        p = link[0] == '/' ? link : folder_of(p) + "/" + link;
    }
    *err = ELOOP;
    return false;
}

// Makes `dir` and its missing parents (mode 0700, as for a config folder);
// false with *err set.
bool make_folders(const std::string& dir, int* err) {
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        *err = ENOTDIR;
        return false;
    }
    size_t slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !make_folders(dir.substr(0, slash), err)) return false;
    if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return true;
    *err = errno;
    return false;
}

}  // namespace

int read_small_file(const std::string& path, size_t max_bytes, std::string* text, struct stat* st) {
    return read_small_file_in(AT_FDCWD, path, false, max_bytes, text, st);
}

bool owned_by_another_user(const struct stat& st, std::string* owner) {
    if (st.st_uid == ::geteuid() || st.st_uid == 0) return false;
    const passwd* pw = ::getpwuid(st.st_uid);
    *owner = pw && pw->pw_name ? printable(pw->pw_name) : with_values(_("user {1}"), {std::to_string(st.st_uid)});
    return true;
}

std::string small_file_error(int err, size_t max_bytes) {
    if (err == kNotRegularFile) return _("not a regular file");
    if (err == EFBIG) return with_values(_("larger than {1} KiB"), {std::to_string(max_bytes / 1024)});
    return std::strerror(err);
}

std::string folder_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

ConfigFolder::~ConfigFolder() {
    if (fd_ >= 0) ::close(fd_);
}

bool ConfigFolder::open(const std::string& path, FileFailure* failure) {
    auto foreign = [&](const std::string& what, const std::string& owner) {
        *failure = {what, with_values(_("it belongs to {1}, expected you or root; nothing was written"), {owner})};
        return false;
    };
    std::string target;
    int err = 0;
    ForeignLink link;
    if (!follow_links(path, &target, &err, &link)) {
        if (err == EPERM) return foreign(with_values(_("will not follow the link {1}"), {printable(link.link)}), link.owner);
        *failure = {_("cannot follow its links"), std::strerror(err)};
        return false;
    }
    std::string dir;
    if (!follow_links(folder_of(target), &dir, &err, &link)) {
        if (err == EPERM) return foreign(with_values(_("will not follow the link {1}"), {printable(link.link)}), link.owner);
        *failure = {_("cannot follow its folder's links"), std::strerror(err)};
        return false;
    }
    if (!make_folders(dir, &err)) {
        *failure = {with_values(_("cannot make the folder {1}"), {printable(dir)}), std::strerror(err)};
        return false;
    }
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat folder;
    if (fd < 0 || ::fstat(fd, &folder) != 0) {
        const std::string why = std::strerror(errno);  // before the catalogue is read
        if (fd >= 0) ::close(fd);
        *failure = {with_values(_("cannot open the folder {1}"), {printable(dir)}), why};
        return false;
    }
    std::string owner;
    if (owned_by_another_user(folder, &owner)) {
        ::close(fd);
        return foreign(with_values(_("will not write into the folder {1}"), {printable(dir)}), owner);
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    dir_ = dir;
    name_ = base_of(target);
    return true;
}

int ConfigFolder::read(size_t max_bytes, std::string* text, struct stat* st) const {
    return read_small_file_in(fd_, name_, true, max_bytes, text, st);
}

bool ConfigFolder::merge(size_t max_bytes,
                           const std::function<std::optional<std::string>(const std::string&)>& change,
                           FileFailure* failure) const {
    std::string old_text;
    struct stat old;
    const int err = read(max_bytes, &old_text, &old);
    if (err != 0 && err != ENOENT) {
        *failure = {_("cannot read the file to keep what it holds"), small_file_error(err, max_bytes)};
        return false;
    }
    const struct stat* kept = err ? nullptr : &old;
    const std::optional<std::string> text = change(old_text);
    if (!text) {
        FolderTurn turn(fd_);
        if (turn.held()) remove_stale_temporaries(fd_, name_, kept);
        return true;
    }
    if (text->size() > max_bytes) {
        *failure = {with_values(_("the new file would be larger than {1} KiB"), {std::to_string(max_bytes / 1024)}),
                    _("more than quindle reads back, so the old file is kept")};
        return false;
    }
    return replace_over(*text, kept, failure);
}

bool ConfigFolder::replace(const std::string& text, FileFailure* failure) const {
    struct stat st {};
    const bool exists = ::fstatat(fd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    return replace_over(text, exists ? &st : nullptr, failure);
}

bool is_temporary_name(const std::string& base, const std::string& entry) {
    const size_t prefix = base.size() + 2;  // "." base "."
    if (entry.size() != prefix + kTemporarySuffix || entry[0] != '.' || entry.compare(1, base.size(), base) != 0 ||
        entry[prefix - 1] != '.')
        return false;
    return std::all_of(entry.begin() + long(prefix), entry.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

bool ConfigFolder::replace_over(const std::string& text, const struct stat* old, FileFailure* failure) const {
    const int dir_fd = fd_;
    const std::string& dir = dir_;
    const std::string& base = name_;
    FolderTurn turn(dir_fd);
    if (turn.held()) remove_stale_temporaries(dir_fd, base, old);

    std::string tmp;
    FileDescriptor fd(make_temporary_in(dir_fd, base, &tmp));
    if (fd.get() < 0) {
        const std::string why = std::strerror(errno);
        *failure = {with_values(_("cannot create a temporary file in {1}"), {printable(dir)}), why};
        return false;
    }
    const char* step = nullptr;
    int err = 0;
    struct stat mine;
    if (old && ::fstat(fd.get(), &mine) == 0 && (mine.st_uid != old->st_uid || mine.st_gid != old->st_gid) &&
        ::fchown(fd.get(), old->st_uid, old->st_gid) != 0)
        err = errno, step = _("cannot give the new file the old file's owner");
    if (!step && old && ::fchmod(fd.get(), old->st_mode & 07777) != 0)
        err = errno, step = _("cannot give the new file the old file's mode");
    if (!step && !write_all(fd.get(), text)) err = errno, step = _("cannot write the temporary file");
    if (!step && ::fsync(fd.get()) != 0) err = errno, step = _("cannot flush the temporary file");
    if (!fd.close() && !step) err = errno, step = _("cannot close the temporary file");
    if (!step && ::renameat(dir_fd, tmp.c_str(), dir_fd, base.c_str()) != 0) err = errno, step = _("cannot replace the file");
    if (step) {
        ::unlinkat(dir_fd, tmp.c_str(), 0);
        *failure = {step, std::strerror(err)};
        return false;
    }
    // Make the rename itself durable.
    ::fsync(dir_fd);
    return true;
}
