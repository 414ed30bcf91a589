// The settings file: reading and atomic writing of the typed text format
// described in settings.h.
#include "host/settings.h"

#include "platform/message.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// A settings file larger than this is not one of ours.
constexpr size_t kMaxFileBytes = 1 << 20;
constexpr const char* kRotsName = "Rots";
constexpr const char* kFileHeader =
    "# Quindle settings, written by quindle --config.\n"
    "# One field per line: TYPE NAME = VALUE (TYPE: int32 int64 bool float string).\n";

struct TypeName {
    type_code code;
    const char* name;
};
constexpr TypeName kTypeNames[] = {
    {B_INT32_TYPE,  "int32"},
    {B_INT64_TYPE,  "int64"},
    {B_BOOL_TYPE,   "bool"},
    {B_FLOAT_TYPE,  "float"},
    {B_STRING_TYPE, "string"},
};
static_assert(sizeof(kTypeNames) / sizeof(kTypeNames[0]) == 5, "one row per field type the format keeps");

// The format's name of a field type, or null for a type it does not keep.
const char* type_name(type_code code) {
    for (const TypeName& t : kTypeNames)
        if (t.code == code) return t.name;
    return nullptr;
}

// The field type named `word`; false for an unknown name.
bool type_from_name(const std::string& word, type_code* code) {
    for (const TypeName& t : kTypeNames)
        if (word == t.name) {
            *code = t.code;
            return true;
        }
    return false;
}

// Characters that may stand in a bare (unquoted) field name.
bool is_bare_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == ':' || c == '-';
}

// Escapes for the characters a quoted string cannot hold as they are.
struct Escape {
    char raw;
    char code;
};
constexpr Escape kEscapes[] = {
    {'"',  '"'},
    {'\\', '\\'},
    {'\n', 'n'},
    {'\t', 't'},
    {'\r', 'r'},
};
static_assert(sizeof(kEscapes) / sizeof(kEscapes[0]) == 5, "one row per named escape");

// Appends `text` to *out as a quoted string: the named escapes of
// kEscapes, \xHH for each byte of a control character (C0, DEL, C1) and for
// each byte that is not valid UTF-8, everything else as it is.
void append_quoted(std::string* out, const std::string& text) {
    out->push_back('"');
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        const Escape* e = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                       [&](const Escape& x) { return x.raw == c; });
        unsigned code = 0;
        size_t len = utf8_char(text, i, &code);
        if (e != std::end(kEscapes)) {
            out->push_back('\\');
            out->push_back(e->code);
            ++i;
        } else if (len == 0 || code < 0x20 || code == 0x7f || (code >= 0x80 && code <= 0x9f)) {
            for (size_t k = 0; k < std::max<size_t>(len, 1); ++k) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02x", unsigned(uint8(text[i + k])));
                out->append(hex);
            }
            i += std::max<size_t>(len, 1);
        } else {
            out->append(text, i, len);
            i += len;
        }
    }
    out->push_back('"');
}

// Appends the field name, bare when it can be, quoted otherwise.
void append_name(std::string* out, const char* name) {
    bool bare = *name != '\0';
    for (const char* p = name; *p; ++p) bare = bare && is_bare_char(*p);
    if (bare)
        out->append(name);
    else
        append_quoted(out, std::string(name));
}

// Reads one line of the file, keeping the position and the reason for a
// failure.
class LineParser {
public:
    explicit LineParser(const std::string& line) : s_(line) {}

    // Parses the whole line into *msg; false with why() set on malformed
    // input.  *is_field tells whether the line held a field at all; the
    // field's name and type go to *name and *type.
    bool parse(BMessage* msg, bool* is_field, std::string* name, type_code* type) {
        *is_field = false;
        skip_space();
        if (at_end() || s_[pos_] == '#') return true;
        std::string type_word;
        while (!at_end() && !is_space(s_[pos_])) type_word.push_back(s_[pos_++]);
        if (!type_from_name(type_word, type)) return fail("unknown type \"" + type_word + "\"");
        skip_space();
        if (!read_name(name)) return false;
        skip_space();
        if (at_end() || s_[pos_] != '=') return fail("expected \"=\" after the name");
        ++pos_;
        skip_space();
        value_begin_ = pos_;
        if (!read_value(msg, *name, *type)) return false;
        value_end_ = pos_;
        skip_space();
        if (!at_end() && s_[pos_] != '#') return fail("unexpected text after the value");
        *is_field = true;
        return true;
    }

    const std::string& why() const { return why_; }
    // Where the value of a field line starts and ends within the line.
    size_t value_begin() const { return value_begin_; }
    size_t value_end() const { return value_end_; }

private:
    // Whether c is blank space within a line.
    static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }
    bool at_end() const { return pos_ >= s_.size(); }
    void skip_space() {
        while (!at_end() && is_space(s_[pos_])) ++pos_;
    }
    // Records the reason and returns false.
    bool fail(const std::string& why) {
        why_ = why;
        return false;
    }

    // A bare word or a quoted string.
    bool read_name(std::string* name) {
        name->clear();
        if (!at_end() && s_[pos_] == '"') return read_quoted(name) && (!name->empty() || fail("empty field name"));
        while (!at_end() && is_bare_char(s_[pos_])) name->push_back(s_[pos_++]);
        return !name->empty() || fail("expected a field name");
    }

    // A quoted string with the escapes of kEscapes and \xHH.
    bool read_quoted(std::string* text) {
        if (at_end() || s_[pos_] != '"') return fail("expected a quoted string");
        ++pos_;
        while (!at_end() && s_[pos_] != '"') {
            char c = s_[pos_++];
            if (c == '\0') return fail("a NUL byte in a string");
            if (c != '\\') {
                text->push_back(c);
                continue;
            }
            if (at_end()) break;
            char code = s_[pos_++];
            const Escape* e = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                           [&](const Escape& x) { return x.code == code; });
            if (e != std::end(kEscapes)) {
                text->push_back(e->raw);
            } else if (code == 'x' && pos_ + 2 <= s_.size()) {
                unsigned v = 0;
                auto r = std::from_chars(s_.data() + pos_, s_.data() + pos_ + 2, v, 16);
                if (r.ptr != s_.data() + pos_ + 2 || v == 0) return fail("bad \\x escape in a string");
                text->push_back(char(v));
                pos_ += 2;
            } else {
                return fail(std::string("unknown escape \\") + code + " in a string");
            }
        }
        if (at_end()) return fail("unterminated string");
        ++pos_;
        return true;
    }

    // The token up to the next blank or comment.
    std::string read_token() {
        size_t start = pos_;
        while (!at_end() && !is_space(s_[pos_]) && s_[pos_] != '#') ++pos_;
        return s_.substr(start, pos_ - start);
    }

    // Parses a whole token as an integer of type T.
    template <typename T>
    bool read_integer(T* value) {
        std::string tok = read_token();
        const char* first = tok.data();
        if (!tok.empty() && tok[0] == '+') ++first;
        auto r = std::from_chars(first, tok.data() + tok.size(), *value);
        if (tok.empty() || r.ec != std::errc() || r.ptr != tok.data() + tok.size())
            return fail("\"" + tok + "\" is not a whole number in the type's range");
        return true;
    }

    // Parses the value for `type` and adds it to the message.
    bool read_value(BMessage* msg, const std::string& name, type_code type) {
        status_t added = B_OK;
        if (type == B_INT32_TYPE) {
            int32 v;
            if (!read_integer(&v)) return false;
            added = msg->AddInt32(name.c_str(), v);
        } else if (type == B_INT64_TYPE) {
            int64 v;
            if (!read_integer(&v)) return false;
            added = msg->AddInt64(name.c_str(), v);
        } else if (type == B_BOOL_TYPE) {
            std::string tok = read_token();
            if (tok != "true" && tok != "false") return fail("\"" + tok + "\" is not true or false");
            added = msg->AddBool(name.c_str(), tok == "true");
        } else if (type == B_FLOAT_TYPE) {
            std::string tok = read_token();
            float v = 0;
            auto r = std::from_chars(tok.data(), tok.data() + tok.size(), v);
            if (tok.empty() || r.ec != std::errc() || r.ptr != tok.data() + tok.size())
                return fail("\"" + tok + "\" is not a number");
            added = msg->AddFloat(name.c_str(), v);
        } else {
            std::string text;
            if (!read_quoted(&text)) return false;
            added = msg->AddString(name.c_str(), text.c_str());
        }
        if (added != B_OK) return fail("field \"" + name + "\" already has another type");
        return true;
    }

    const std::string& s_;
    size_t pos_ = 0;
    size_t value_begin_ = 0, value_end_ = 0;
    std::string why_;
};

// A file descriptor closed when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now; the error of close() in errno when it fails.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// read_file's answer for a path that holds something other than a regular
// file (a folder, FIFO, socket or device).
constexpr int kNotRegular = -1;

// What went wrong, for a message: the text of an errno value or of
// kNotRegular.
std::string read_error_text(int err) {
    if (err == kNotRegular) return "not a regular file";
    if (err == EFBIG) return "larger than " + std::to_string(kMaxFileBytes / 1024) + " KiB";
    return std::strerror(err);
}

// Reads the whole of the regular file at `path` into *text and its status
// into *st; 0, or an errno value (ENOENT for a missing file, EFBIG for one
// over the cap) or kNotRegular.  Nothing but a regular file is ever opened,
// and the open itself cannot block: a FIFO or device put in place between
// the check and the open is opened without waiting and refused.
int read_file(const std::string& path, std::string* text, struct stat* st) {
    if (::stat(path.c_str(), st) != 0) return errno;
    if (!S_ISREG(st->st_mode)) return kNotRegular;
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return errno;
    if (::fstat(fd.get(), st) != 0) return errno;
    if (!S_ISREG(st->st_mode)) return kNotRegular;
    if (st->st_size > off_t(kMaxFileBytes)) return EFBIG;
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        text->append(buf, size_t(n));
        if (text->size() > kMaxFileBytes) return EFBIG;
    }
}

// Clamps the first value of an int32 "Rots" into kRotsMin..kRotsMax, saying
// so on standard error.
void clamp_rots(BMessage* msg, const std::string& where) {
    int32 rots;
    if (msg->FindInt32(kRotsName, &rots) != B_OK) return;
    int32 clamped = std::clamp(rots, kRotsMin, kRotsMax);
    if (clamped == rots) return;
    msg->ReplaceInt32(kRotsName, clamped);
    std::fprintf(stderr, "quindle: %s: Rots %d is outside %d..%d; using %d\n", printable(where).c_str(), int(rots),
                 int(kRotsMin), int(kRotsMax), int(clamped));
}

// The k-th value of field `name` (of `type`) as the format writes it.
std::string value_text(const BMessage& msg, const char* name, type_code type, int32 k) {
    std::string out;
    if (type == B_INT32_TYPE) {
        int32 v = 0;
        msg.FindInt32(name, k, &v);
        out = std::to_string(v);
    } else if (type == B_INT64_TYPE) {
        int64 v = 0;
        msg.FindInt64(name, k, &v);
        out = std::to_string(v);
    } else if (type == B_BOOL_TYPE) {
        bool v = false;
        msg.FindBool(name, k, &v);
        out = v ? "true" : "false";
    } else if (type == B_FLOAT_TYPE) {
        float v = 0;
        msg.FindFloat(name, k, &v);
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        out.assign(buf, r.ptr);
    } else {
        const char* v = "";
        msg.FindString(name, k, &v);
        append_quoted(&out, v);
    }
    return out;
}

// One field line as the format writes it, without the newline.
std::string field_line(const std::string& name, type_code type, const std::string& value) {
    std::string out = type_name(type);
    out += ' ';
    append_name(&out, name.c_str());
    out += " = ";
    out += value;
    return out;
}

// One field of a message as it is to be saved: its type and each value's
// text.
struct SavedField {
    std::string name;
    type_code type = 0;
    std::vector<std::string> values;
};

// The fields of `msg` of the types the format keeps, in message order.
std::vector<SavedField> saved_fields(const BMessage& msg) {
    std::vector<SavedField> fields;
    for (int32 i = 0; i < msg.CountNames(); ++i) {
        const char* name = nullptr;
        type_code type = 0;
        int32 count = 0;
        if (msg.GetInfo(i, &name, &type, &count) != B_OK || !type_name(type)) continue;
        SavedField f{name, type, {}};
        for (int32 k = 0; k < count; ++k) f.values.push_back(value_text(msg, name, type, k));
        fields.push_back(std::move(f));
    }
    return fields;
}

// The text of a new settings file for `msg`.
std::string format_settings(const std::vector<SavedField>& fields) {
    std::string out = kFileHeader;
    for (const SavedField& f : fields)
        for (const std::string& v : f.values) out += field_line(f.name, f.type, v) + '\n';
    return out;
}

// One line of an existing settings file, as the merge sees it.
struct OldLine {
    std::string text;  // without its newline
    bool field = false;
    bool bad = false;  // a line the loader would refuse
    std::string name;
    type_code type = 0;
    size_t value_begin = 0, value_end = 0;
    std::string value;  // the value as the format writes it
};

// Splits `text` into lines and reads each one by itself; a field whose
// name was first seen with another type is bad, as the loader finds it.
std::vector<OldLine> read_lines(const std::string& text) {
    std::vector<OldLine> lines;
    std::unordered_map<std::string, type_code> types;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        OldLine line;
        line.text = text.substr(start, end - start);
        start = end + 1;
        BMessage one;
        LineParser parser(line.text);
        line.bad = !parser.parse(&one, &line.field, &line.name, &line.type);
        if (!line.bad && line.field) {
            auto seen = types.emplace(line.name, line.type).first;
            line.bad = seen->second != line.type;
        }
        if (line.bad) {
            line.field = false;
        } else if (line.field) {
            line.value_begin = parser.value_begin();
            line.value_end = parser.value_end();
            line.value = value_text(one, line.name.c_str(), line.type, 0);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// A line the loader would refuse is kept as a comment, so that what was
// saved can be read back.
constexpr const char* kUnreadMark = "# quindle could not read this line: ";

// The old file's text with `fields` saved into it: a field's line whose
// value is unchanged stays as it was written, a changed value is put in
// place of the old one (the rest of the line kept), a field of another type
// takes over the name's lines, lines beyond a field's values go and values
// beyond its lines follow its last line.  Fields the message does not hold,
// comments and blank lines stay where they are; new fields are appended.
std::string merge_settings(const std::string& old_text, const std::vector<SavedField>& fields) {
    const std::vector<OldLine> lines = read_lines(old_text);
    std::unordered_map<std::string, const SavedField*> wanted;
    for (const SavedField& f : fields) wanted.emplace(f.name, &f);
    std::unordered_map<std::string, size_t> lines_of;  // field lines per name
    for (const OldLine& l : lines)
        if (l.field && wanted.count(l.name)) ++lines_of[l.name];

    std::vector<std::string> out;
    out.reserve(lines.size() + fields.size());
    std::unordered_map<std::string, size_t> done;  // field lines handled per name
    for (const OldLine& l : lines) {
        auto w = l.field ? wanted.find(l.name) : wanted.end();
        if (l.bad) {
            out.push_back(kUnreadMark + l.text);
            continue;
        }
        if (w == wanted.end()) {
            out.push_back(l.text);
            continue;
        }
        const SavedField& f = *w->second;
        const size_t k = done[l.name]++;
        if (k < f.values.size()) {
            if (l.type != f.type)
                out.push_back(field_line(f.name, f.type, f.values[k]));
            else if (l.value == f.values[k])
                out.push_back(l.text);
            else
                out.push_back(l.text.substr(0, l.value_begin) + f.values[k] + l.text.substr(l.value_end));
        }
        if (k + 1 == lines_of[l.name])
            for (size_t j = k + 1; j < f.values.size(); ++j) out.push_back(field_line(f.name, f.type, f.values[j]));
    }
    const bool ends_open = !old_text.empty() && old_text.back() != '\n';
    size_t appended = 0;
    for (const SavedField& f : fields)
        if (!lines_of.count(f.name))
            for (const std::string& v : f.values) out.push_back(field_line(f.name, f.type, v)), ++appended;

    std::string text;
    for (size_t i = 0; i < out.size(); ++i) {
        text += out[i];
        if (i + 1 < out.size() || !ends_open || appended) text += '\n';
    }
    return text;
}

// The folder part of `path` ("." when it has none).
std::string folder_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The file that `path` finally names: symbolic links in its last part are
// followed (a relative link from the link's own folder) until a path that
// is not a link, existing or not; false with ELOOP after 40 links.
bool final_target(const std::string& path, std::string* target, int* err) {
    std::string p = path;
    for (int links = 0; links < 40; ++links) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = p;
            return true;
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

// Makes `dir` and its missing parents (mode 0700, as for a config folder).
bool make_dirs(const std::string& dir, int* err) {
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        *err = ENOTDIR;
        return false;
    }
    size_t slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !make_dirs(dir.substr(0, slash), err)) return false;
    if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return true;
    *err = errno;
    return false;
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

// Reports a failed save of `path` and returns false.
bool save_failed(const std::string& path, const std::string& what, const std::string& why) {
    std::fprintf(stderr, "quindle: cannot save the settings to %s: %s: %s\n", printable(path).c_str(), what.c_str(),
                 why.c_str());
    return false;
}

// Writes `text` as the new file `target` (in `dir`): a temporary file in
// the same folder given the old file's owner and mode (when there is an
// old file), flushed, renamed over the target, and the folder flushed.
bool replace_file(const std::string& path, const std::string& target, const std::string& dir, const std::string& text,
                  const struct stat* old) {
    size_t slash = target.find_last_of('/');
    std::string tmp = dir + "/." + (slash == std::string::npos ? target : target.substr(slash + 1)) + ".XXXXXX";
    FileDescriptor fd(::mkstemp(tmp.data()));
    if (fd.get() < 0)
        return save_failed(path, "cannot create a temporary file in " + printable(dir), std::strerror(errno));

    const char* step = nullptr;
    int err = 0;
    struct stat mine;
    if (old && ::fstat(fd.get(), &mine) == 0 && (mine.st_uid != old->st_uid || mine.st_gid != old->st_gid) &&
        ::fchown(fd.get(), old->st_uid, old->st_gid) != 0)
        step = "cannot give the new file the old file's owner", err = errno;
    if (!step && old && ::fchmod(fd.get(), old->st_mode & 07777) != 0)
        step = "cannot give the new file the old file's mode", err = errno;
    if (!step && !write_all(fd.get(), text)) step = "cannot write the temporary file", err = errno;
    if (!step && ::fsync(fd.get()) != 0) step = "cannot flush the temporary file", err = errno;
    if (!fd.close() && !step) step = "cannot close the temporary file", err = errno;
    if (!step && ::rename(tmp.c_str(), target.c_str()) != 0) step = "cannot replace the file", err = errno;
    if (step) {
        ::unlink(tmp.c_str());
        return save_failed(path, step, std::strerror(err));
    }
    // Make the rename itself durable.
    FileDescriptor dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dfd.get() >= 0) ::fsync(dfd.get());
    return true;
}

// The home folder: $HOME, else the password database's entry.
std::string home_dir() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "";
}

}  // namespace

std::string settings_path() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base = (xdg && xdg[0] == '/') ? std::string(xdg) : home_dir() + "/.config";
    return base + "/quindle/settings";
}

bool load_settings(const std::string& path, BMessage* out) {
    out->MakeEmpty();
    std::string text;
    struct stat st;
    if (int err = read_file(path, &text, &st)) {
        if (err == ENOENT) return true;
        std::fprintf(stderr, "quindle: cannot read the settings file %s: %s; using the defaults\n",
                     printable(path).c_str(), read_error_text(err).c_str());
        return false;
    }
    size_t start = 0;
    int line_no = 0;
    int rots_line = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++line_no;
        LineParser parser(line);
        bool is_field = false;
        std::string name;
        type_code type = 0;
        if (!parser.parse(out, &is_field, &name, &type)) {
            constexpr size_t kShown = 60;
            std::fprintf(stderr,
                         "quindle: %s:%d: %s in \"%s\"; using the defaults (the file "
                         "is left as it is)\n",
                         printable(path).c_str(), line_no, printable(parser.why(), kShown).c_str(),
                         printable(line, kShown).c_str());
            out->MakeEmpty();
            return false;
        }
        if (is_field && type == B_INT32_TYPE && name == kRotsName && rots_line == 0) rots_line = line_no;
    }
    if (rots_line) clamp_rots(out, path + ":" + std::to_string(rots_line));
    return true;
}

bool save_settings(const std::string& path, const BMessage& msg) {
    std::string target;
    int err = 0;
    if (!final_target(path, &target, &err)) return save_failed(path, "cannot follow its links", std::strerror(err));
    const std::string dir = folder_of(target);
    if (!make_dirs(dir, &err)) return save_failed(path, "cannot make the folder " + printable(dir), std::strerror(err));

    std::string old_text;
    struct stat old;
    err = read_file(target, &old_text, &old);
    if (err != 0 && err != ENOENT)
        return save_failed(path, "cannot read the file to keep what it holds", read_error_text(err));
    const std::vector<SavedField> fields = saved_fields(msg);
    if (err == ENOENT || old_text.empty())
        return replace_file(path, target, dir, format_settings(fields), err ? nullptr : &old);
    const std::string text = merge_settings(old_text, fields);
    if (text == old_text) return true;
    return replace_file(path, target, dir, text, &old);
}
