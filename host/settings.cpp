// The settings file: reading and atomic writing of the typed text format
// described in settings.h.
#include "host/settings.h"

#include "platform/message.h"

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

// Appends `text` to *out as a quoted string.
void append_quoted(std::string* out, const char* text) {
    out->push_back('"');
    for (const char* p = text; *p; ++p) {
        const Escape* e = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                       [&](const Escape& x) { return x.raw == *p; });
        if (e != std::end(kEscapes)) {
            out->push_back('\\');
            out->push_back(e->code);
        } else if (uint8(*p) < 0x20 || *p == 0x7f) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", unsigned(uint8(*p)));
            out->append(hex);
        } else {
            out->push_back(*p);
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
        append_quoted(out, name);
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
        if (!read_value(msg, *name, *type)) return false;
        skip_space();
        if (!at_end() && s_[pos_] != '#') return fail("unexpected text after the value");
        *is_field = true;
        return true;
    }

    const std::string& why() const { return why_; }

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
    std::string why_;
};

// The line as it may be shown in a message: at most 60 characters, with
// control characters shown as '?'.
std::string printable(const std::string& line) {
    constexpr size_t kShown = 60;
    std::string out = line.substr(0, kShown);
    for (char& c : out)
        if (uint8(c) < 0x20 || c == 0x7f) c = '?';
    if (line.size() > kShown) out += "...";
    return out;
}

// Reads the whole file; ENOENT in *err for a missing one.
bool read_file(const std::string& path, std::string* text, int* err) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *err = errno;
        return false;
    }
    char buf[4096];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *err = errno;
            ok = false;
            break;
        }
        if (n == 0) break;
        text->append(buf, size_t(n));
        if (text->size() > kMaxFileBytes) {
            *err = EFBIG;
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

// Clamps the first value of an int32 "Rots" into kRotsMin..kRotsMax, saying
// so on standard error.
void clamp_rots(BMessage* msg, const std::string& where) {
    int32 rots;
    if (msg->FindInt32(kRotsName, &rots) != B_OK) return;
    int32 clamped = std::clamp(rots, kRotsMin, kRotsMax);
    if (clamped == rots) return;
    msg->ReplaceInt32(kRotsName, clamped);
    std::fprintf(stderr, "quindle: %s: Rots %d is outside %d..%d; using %d\n", where.c_str(), int(rots),
                 int(kRotsMin), int(kRotsMax), int(clamped));
}

// The text of the settings file for `msg`.
std::string format_settings(const BMessage& msg) {
    std::string out = kFileHeader;
    for (int32 i = 0; i < msg.CountNames(); ++i) {
        const char* name = nullptr;
        type_code type = 0;
        int32 count = 0;
        if (msg.GetInfo(i, &name, &type, &count) != B_OK || !type_name(type)) continue;
        // Only int32 fields can be read back by index; the other types keep
        // their first value.
        int32 values = type == B_INT32_TYPE ? count : std::min<int32>(count, 1);
        for (int32 k = 0; k < values; ++k) {
            out += type_name(type);
            out += ' ';
            append_name(&out, name);
            out += " = ";
            if (type == B_INT32_TYPE) {
                int32 v = 0;
                msg.FindInt32(name, k, &v);
                out += std::to_string(v);
            } else if (type == B_INT64_TYPE) {
                int64 v = 0;
                msg.FindInt64(name, &v);
                out += std::to_string(v);
            } else if (type == B_BOOL_TYPE) {
                bool v = false;
                msg.FindBool(name, &v);
                out += v ? "true" : "false";
            } else if (type == B_FLOAT_TYPE) {
                float v = 0;
                msg.FindFloat(name, &v);
                char buf[64];
                auto r = std::to_chars(buf, buf + sizeof buf, v);
                out.append(buf, r.ptr);
            } else {
                const char* v = "";
                msg.FindString(name, &v);
                append_quoted(&out, v);
            }
            out += '\n';
        }
    }
    return out;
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
bool save_failed(const std::string& path, const char* what, int err) {
    std::fprintf(stderr, "quindle: cannot save the settings to %s: %s: %s\n", path.c_str(), what,
                 std::strerror(err));
    return false;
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
    int err = 0;
    if (!read_file(path, &text, &err)) {
        if (err == ENOENT) return true;
        std::fprintf(stderr, "quindle: cannot read the settings file %s: %s; using the defaults\n", path.c_str(),
                     std::strerror(err));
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
            std::fprintf(stderr, "quindle: %s:%d: %s in \"%s\"; using the defaults (the file is left as it is)\n",
                         path.c_str(), line_no, printable(parser.why()).c_str(), printable(line).c_str());
            out->MakeEmpty();
            return false;
        }
        if (is_field && type == B_INT32_TYPE && name == kRotsName && rots_line == 0) rots_line = line_no;
    }
    if (rots_line) clamp_rots(out, path + ":" + std::to_string(rots_line));
    return true;
}

bool save_settings(const std::string& path, const BMessage& msg) {
    size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int err = 0;
    if (!make_dirs(dir, &err)) return save_failed(path, ("cannot make the folder " + dir).c_str(), err);

    std::string tmp = dir + "/.settings.XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return save_failed(path, "cannot create a temporary file", errno);
    std::string text = format_settings(msg);
    bool ok = write_all(fd, text);
    const char* step = "cannot write the temporary file";
    if (ok && ::fsync(fd) != 0) ok = false, step = "cannot flush the temporary file";
    err = errno;
    if (::close(fd) != 0 && ok) ok = false, step = "cannot close the temporary file", err = errno;
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false, step = "cannot replace the file", err = errno;
    if (!ok) {
        ::unlink(tmp.c_str());
        return save_failed(path, step, err);
    }
    // Make the rename itself durable.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}
