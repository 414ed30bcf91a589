// The settings text: parsing, formatting and saving a message into the
// text the user wrote (see settings_format.h).
#include "settings/settings_format.h"

#include "platform/kits/message.h"
#include "platform/kits/text.h"
#include "platform/kits/translation.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <unordered_map>

namespace {

constexpr const char* kFileHeader =
    "# Quindle settings, written by quindle --config.\n"
    "# One field per line: TYPE NAME = VALUE (TYPE: int32 int64 bool float string).\n";
// A line the parser refuses is kept under this mark, so that what was saved
// can be read back.
constexpr const char* kUnreadMark = "# quindle could not read this line: ";
// A line of a field that now has fewer values is kept under this mark.
constexpr const char* kRetiredMark = "# quindle no longer uses this line: ";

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

// Reads one line of the text, keeping the positions of its parts and the
// reason for a failure.
class LineParser {
public:
    explicit LineParser(const std::string& line) : s_(line) {}

    // Parses the whole line, adding a field's value to *msg; false with
    // why() set on malformed input (a value of a name *msg holds with
    // another type included).  *is_field tells whether the line held a
    // field at all; the field's name and type go to *name and *type.
    bool parse(BMessage* msg, bool* is_field, std::string* name, type_code* type) {
        *is_field = false;
        skip_space();
        if (at_end() || s_[pos_] == '#') return true;
        type_begin_ = pos_;
        std::string type_word;
        while (!at_end() && !is_space(s_[pos_])) type_word.push_back(s_[pos_++]);
        type_end_ = pos_;
        if (!type_from_name(type_word, type)) return fail(with_values(_("unknown type \"{1}\""), {type_word}));
        skip_space();
        if (!read_name(name)) return false;
        skip_space();
        if (at_end() || s_[pos_] != '=') return fail(_("expected \"=\" after the name"));
        ++pos_;
        skip_space();
        value_begin_ = pos_;
        if (!read_value(msg, *name, *type)) return false;
        value_end_ = pos_;
        skip_space();
        if (!at_end() && s_[pos_] != '#') return fail(_("unexpected text after the value"));
        *is_field = true;
        return true;
    }

    const std::string& why() const { return why_; }
    // Where the type word and the value of a field line stand in the line.
    size_t type_begin() const { return type_begin_; }
    size_t type_end() const { return type_end_; }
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
        if (!at_end() && s_[pos_] == '"') return read_quoted(name) && (!name->empty() || fail(_("empty field name")));
        while (!at_end() && is_bare_char(s_[pos_])) name->push_back(s_[pos_++]);
        return !name->empty() || fail(_("expected a field name"));
    }

    // A quoted string with the escapes of kEscapes and \xHH.
    bool read_quoted(std::string* text) {
        if (at_end() || s_[pos_] != '"') return fail(_("expected a quoted string"));
        ++pos_;
        while (!at_end() && s_[pos_] != '"') {
            char c = s_[pos_++];
            if (c == '\0') return fail(_("a NUL byte in a string"));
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
                if (r.ptr != s_.data() + pos_ + 2 || v == 0) return fail(_("bad \\x escape in a string"));
                text->push_back(char(v));
                pos_ += 2;
            } else {
                return fail(with_values(_("unknown escape \\{1} in a string"), {std::string(1, code)}));
            }
        }
        if (at_end()) return fail(_("unterminated string"));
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
            return fail(with_values(_("\"{1}\" is not a whole number in the type's range"), {tok}));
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
            if (tok != "true" && tok != "false") return fail(with_values(_("\"{1}\" is not true or false"), {tok}));
            added = msg->AddBool(name.c_str(), tok == "true");
        } else if (type == B_FLOAT_TYPE) {
            std::string tok = read_token();
            float v = 0;
            auto r = std::from_chars(tok.data(), tok.data() + tok.size(), v);
            if (tok.empty() || r.ec != std::errc() || r.ptr != tok.data() + tok.size())
                return fail(with_values(_("\"{1}\" is not a number"), {tok}));
            added = msg->AddFloat(name.c_str(), v);
        } else {
            std::string text;
            if (!read_quoted(&text)) return false;
            added = msg->AddString(name.c_str(), text.c_str());
        }
        if (added != B_OK) return fail(with_values(_("field \"{1}\" already has another type"), {name}));
        return true;
    }

    const std::string& s_;
    size_t pos_ = 0;
    size_t type_begin_ = 0, type_end_ = 0;
    size_t value_begin_ = 0, value_end_ = 0;
    std::string why_;
};

// Calls line(text, ends_with_newline) for each line of `text` in order
// until it returns false.
template <typename F>
void for_each_line(const std::string& text, F line) {
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        const bool newline = end != std::string::npos;
        if (!newline) end = text.size();
        if (!line(text.substr(start, end - start), newline)) return;
        start = end + 1;
    }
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
    std::string out = settings_type_name(type);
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
        if (msg.GetInfo(i, &name, &type, &count) != B_OK || !settings_type_name(type)) continue;
        SavedField f{name, type, {}};
        for (int32 k = 0; k < count; ++k) f.values.push_back(value_text(msg, name, type, k));
        fields.push_back(std::move(f));
    }
    return fields;
}

// One line of an existing text, as the merge sees it.
struct OldLine {
    std::string text;  // without its newline
    bool newline = true;
    bool field = false;
    bool bad = false;  // a line the parser would refuse
    std::string name;
    type_code type = 0;
    size_t type_begin = 0, type_end = 0, value_begin = 0, value_end = 0;
    std::string value;  // the value as the format writes it

    // The line with its type word and value replaced.
    std::string with(type_code new_type, const std::string& new_value) const {
        std::string out = text.substr(0, type_begin);
        out += new_type == type ? text.substr(type_begin, type_end - type_begin) : settings_type_name(new_type);
        out += text.substr(type_end, value_begin - type_end);
        out += new_value;
        out += text.substr(value_end);
        return out;
    }
};

// Splits `text` into lines and reads each one by itself; a field whose
// name was first seen with another type is bad, as the parser finds it.
std::vector<OldLine> read_lines(const std::string& text) {
    std::vector<OldLine> lines;
    std::unordered_map<std::string, type_code> types;
    for_each_line(text, [&](std::string line_text, bool newline) {
        OldLine line;
        line.text = std::move(line_text);
        line.newline = newline;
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
            line.type_begin = parser.type_begin();
            line.type_end = parser.type_end();
            line.value_begin = parser.value_begin();
            line.value_end = parser.value_end();
            line.value = value_text(one, line.name.c_str(), line.type, 0);
        }
        lines.push_back(std::move(line));
        return true;
    });
    return lines;
}

// The lines of a text being written, each with its own end.
class LineWriter {
public:
    // Adds a line; the line before it gets a newline if it had none.
    void add(std::string line, bool newline = true) {
        if (!lines_.empty()) lines_.back().second = true;
        lines_.emplace_back(std::move(line), newline);
    }
    // The lines joined, each with its own end.
    std::string text() const {
        size_t size = 0;
        for (const auto& [line, newline] : lines_) size += line.size() + 1;
        std::string out;
        out.reserve(size);
        for (const auto& [line, newline] : lines_) {
            out += line;
            if (newline) out += '\n';
        }
        return out;
    }

private:
    std::vector<std::pair<std::string, bool>> lines_;
};

}  // namespace

const char* settings_type_name(type_code code) {
    for (const TypeName& t : kTypeNames)
        if (t.code == code) return t.name;
    return nullptr;
}

bool parse_settings(const std::string& text, BMessage* out, SettingsError* error) {
    out->MakeEmpty();
    int line_no = 0;
    bool ok = true;
    for_each_line(text, [&](const std::string& line, bool) {
        ++line_no;
        LineParser parser(line);
        bool is_field = false;
        std::string name;
        type_code type = 0;
        if (parser.parse(out, &is_field, &name, &type)) return true;
        *error = SettingsError{line_no, parser.why(), line};
        ok = false;
        return false;
    });
    if (!ok) out->MakeEmpty();
    return ok;
}

std::vector<int> settings_field_lines(const std::string& text, const std::string& name) {
    std::vector<int> found;
    BMessage scratch;
    int line_no = 0;
    for_each_line(text, [&](const std::string& line, bool) {
        ++line_no;
        LineParser parser(line);
        bool is_field = false;
        std::string line_name;
        type_code type = 0;
        scratch.MakeEmpty();
        if (!parser.parse(&scratch, &is_field, &line_name, &type)) return false;
        if (is_field && line_name == name) found.push_back(line_no);
        return true;
    });
    return found;
}

std::string format_settings(const BMessage& msg) {
    std::string out = kFileHeader;
    for (const SavedField& f : saved_fields(msg))
        for (const std::string& v : f.values) out += field_line(f.name, f.type, v) + '\n';
    return out;
}

std::string merge_settings(const std::string& old_text, const BMessage& msg) {
    const std::vector<SavedField> fields = saved_fields(msg);
    const std::vector<OldLine> lines = read_lines(old_text);
    std::unordered_map<std::string, const SavedField*> wanted;
    for (const SavedField& f : fields) wanted.emplace(f.name, &f);
    std::unordered_map<std::string, size_t> lines_of;  // field lines per name
    for (const OldLine& l : lines)
        if (l.field && wanted.count(l.name)) ++lines_of[l.name];

    LineWriter out;
    std::unordered_map<std::string, size_t> done;  // field lines handled per name
    for (const OldLine& l : lines) {
        if (l.bad) {
            out.add(kUnreadMark + l.text, l.newline);
            continue;
        }
        auto w = l.field ? wanted.find(l.name) : wanted.end();
        if (w == wanted.end()) {
            out.add(l.text, l.newline);
            continue;
        }
        const SavedField& f = *w->second;
        const size_t k = done[l.name]++;
        if (k >= f.values.size())
            out.add(kRetiredMark + l.text, l.newline);
        else if (l.type == f.type && l.value == f.values[k])
            out.add(l.text, l.newline);
        else
            out.add(l.with(f.type, f.values[k]), l.newline);
        if (k + 1 == lines_of[l.name])
            for (size_t j = k + 1; j < f.values.size(); ++j) out.add(field_line(f.name, f.type, f.values[j]));
    }
    for (const SavedField& f : fields)
        if (!lines_of.count(f.name))
            for (const std::string& v : f.values) out.add(field_line(f.name, f.type, v));
    return out.text();
}
