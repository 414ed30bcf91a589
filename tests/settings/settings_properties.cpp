#include "settings_properties.h"

#include "settings/settings.h"
#include "settings/settings_format.h"
#include "platform/kits/message.h"

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace {

const std::string kUnread = "# quindle could not read this line: ";
const std::string kRetired = "# quindle no longer uses this line: ";

// A field as the comparisons see it: values as exact text (a float by its
// bits, so that -0 and NaN compare as what they are).
struct Field {
    std::string name;
    type_code type = 0;
    std::vector<std::string> values;
    bool operator==(const Field& o) const { return name == o.name && type == o.type && values == o.values; }
};
using Fields = std::vector<Field>;

// The k-th value of a field as exact text.
std::string exact_value(const BMessage& m, const char* name, type_code type, int32 k) {
    if (type == B_INT32_TYPE) {
        int32 v = 0;
        m.FindInt32(name, k, &v);
        return std::to_string(v);
    }
    if (type == B_INT64_TYPE) {
        int64 v = 0;
        m.FindInt64(name, k, &v);
        return std::to_string(v);
    }
    if (type == B_BOOL_TYPE) {
        bool v = false;
        m.FindBool(name, k, &v);
        return v ? "true" : "false";
    }
    if (type == B_FLOAT_TYPE) {
        float v = 0;
        m.FindFloat(name, k, &v);
        uint32 bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return "bits " + std::to_string(bits);
    }
    const char* v = "";
    m.FindString(name, k, &v);
    return v;
}

// The fields of `m` whose types the format keeps, in order.
Fields fields_of(const BMessage& m) {
    Fields out;
    for (int32 i = 0; i < m.CountNames(); ++i) {
        const char* name = nullptr;
        type_code type = 0;
        int32 count = 0;
        if (m.GetInfo(i, &name, &type, &count) != B_OK || !settings_type_name(type)) continue;
        Field f{name, type, {}};
        for (int32 k = 0; k < count; ++k) f.values.push_back(exact_value(m, name, type, k));
        out.push_back(f);
    }
    return out;
}

// Fields as text, for a failure message.
std::string show(const Fields& fields) {
    std::string out = "{";
    for (const Field& f : fields) {
        out += " " + f.name + ":" + settings_type_name(f.type) + "[";
        for (size_t k = 0; k < f.values.size(); ++k) out += (k ? "," : "") + f.values[k];
        out += "]";
    }
    return out + " }";
}

const Field* find_field(const Fields& fields, const std::string& name) {
    for (const Field& f : fields)
        if (f.name == name) return &f;
    return nullptr;
}

// The lines of a text, without their newlines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// What one line holds when read by itself: *field set when it is a field.
bool read_alone(const std::string& line, Field* field, bool* is_field) {
    BMessage m;
    SettingsError error;
    if (!parse_settings(line, &m, &error)) return false;
    const Fields f = fields_of(m);
    *is_field = !f.empty();
    if (*is_field) *field = f[0];
    return true;
}

// The lines of a text, each read by itself, with the rule across lines: a
// line is readable when it parses alone and no earlier readable line gave
// its name another type.
struct ReadLine {
    std::string text;
    bool readable = false, is_field = false;
    Field field;
};
std::vector<ReadLine> read_lines(const std::string& text) {
    std::vector<ReadLine> out;
    std::map<std::string, type_code> first_type;
    for (const std::string& line : lines_of(text)) {
        ReadLine r;
        r.text = line;
        r.readable = read_alone(line, &r.field, &r.is_field);
        if (r.readable && r.is_field) {
            auto seen = first_type.emplace(r.field.name, r.field.type).first;
            r.readable = seen->second == r.field.type;
        }
        out.push_back(r);
    }
    return out;
}

// The fields that the readable lines of `text` give, in order.
Fields readable_fields(const std::string& text) {
    Fields out;
    for (const ReadLine& r : read_lines(text)) {
        if (!r.readable || !r.is_field) continue;
        Field* f = nullptr;
        for (Field& g : out)
            if (g.name == r.field.name) f = &g;
        if (!f) {
            out.push_back({r.field.name, r.field.type, {}});
            f = &out.back();
        }
        f->values.push_back(r.field.values[0]);
    }
    return out;
}

bool ends_open(const std::string& text) { return !text.empty() && text.back() != '\n'; }

// Whether `saved`, the old text with the fields `given` saved into it,
// keeps every line of `old` in order; "" or what is wrong.
std::string lost_line(const std::string& old, const std::string& saved, const Fields& given) {
    const std::vector<ReadLine> before = read_lines(old);
    const std::vector<std::string> after = lines_of(saved);
    auto given_field_line = [&](const std::string& line) {
        Field f;
        bool is_field = false;
        return read_alone(line, &f, &is_field) && is_field && find_field(given, f.name);
    };
    auto kept_as = [&](const ReadLine& b, const std::string& a) {
        if (a == b.text) return true;
        if (!b.readable) return a == kUnread + b.text;
        if (!b.is_field || !find_field(given, b.field.name)) return false;
        if (a == kRetired + b.text) return true;
        Field f;
        bool is_field = false;
        return read_alone(a, &f, &is_field) && is_field && f.name == b.field.name;
    };
    size_t j = 0;
    bool last_is_old = false;
    for (size_t i = 0; i < before.size(); ++i) {
        size_t k = j;
        while (k < after.size() && !kept_as(before[i], after[k])) ++k;
        if (k == after.size()) return "line " + std::to_string(i + 1) + " of the old text is lost: " + before[i].text;
        for (size_t s = j; s < k; ++s)
            if (!given_field_line(after[s]))
                return "line " + std::to_string(s + 1) + " of the saved text comes from nowhere: " + after[s];
        j = k + 1;
        last_is_old = j == after.size();
    }
    for (size_t s = j; s < after.size(); ++s)
        if (!given_field_line(after[s]))
            return "line " + std::to_string(s + 1) + " of the saved text comes from nowhere: " + after[s];
    if (last_is_old && ends_open(saved) != ends_open(old)) return "the last line's end changed";
    if (!last_is_old && ends_open(saved)) return "an added last line has no newline";
    return "";
}

// What `saved` (the old text with `m` saved into it) must read as: m's
// fields as m holds them, the others as the old text's readable lines.
std::string wrong_fields(const std::string& old, const std::string& saved, const Fields& given) {
    BMessage back;
    SettingsError error;
    if (!parse_settings(saved, &back, &error))
        return "the saved text does not read: line " + std::to_string(error.line) + ": " + error.why;
    Fields expected = given;
    for (const Field& f : readable_fields(old))
        if (!find_field(given, f.name)) expected.push_back(f);
    const Fields got = fields_of(back);
    for (const Field& f : expected) {
        const Field* g = find_field(got, f.name);
        if (!g || !(*g == f)) return "field " + f.name + ": expected " + show({f}) + ", read " + show(got);
    }
    if (got.size() != expected.size()) return "expected " + show(expected) + ", read " + show(got);
    return "";
}

// Messages to save into `text`: nothing, the panel's one speed, two speeds,
// and the text's own fields changed in every way a save can change them.
std::vector<BMessage> messages_for(const std::string& text) {
    std::vector<BMessage> out(4);
    out[1].AddInt32("Rots", 6);
    out[2].AddInt32("Rots", 1);
    out[2].AddInt32("Rots", 10);
    BMessage& changed = out[3];
    int n = 0;
    for (const Field& f : readable_fields(text)) {
        const char* name = f.name.c_str();
        const int way = n++ % 4;
        if (way == 3 || f.type == B_STRING_TYPE) {
            // Another type (a string as an int32).
            if (f.type == B_STRING_TYPE)
                changed.AddInt32(name, int32(f.values.size()));
            else
                changed.AddString(name, ("was " + f.values[0]).c_str());
            continue;
        }
        // One value fewer, one more, or each value changed.
        const size_t count = way == 0 && f.values.size() > 1 ? f.values.size() - 1 : way == 1 ? f.values.size() + 1
                                                                                              : f.values.size();
        for (size_t k = 0; k < count; ++k) {
            const bool keep = way != 2 && k < f.values.size();
            if (f.type == B_INT32_TYPE)
                changed.AddInt32(name, keep ? int32(std::stol(f.values[k])) : int32(k * 7 + 1));
            else if (f.type == B_INT64_TYPE)
                changed.AddInt64(name, keep ? int64(std::stoll(f.values[k])) : int64(k) - 3);
            else if (f.type == B_BOOL_TYPE)
                changed.AddBool(name, keep ? f.values[k] == "true" : k % 2 == 0);
            else
                changed.AddFloat(name, keep ? 0.25f : float(k) + 0.5f);
        }
    }
    changed.AddBool("fuzz.new", true);
    return out;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

std::string settings_text_failure(const std::string& input) {
    BMessage first;
    SettingsError error;
    const bool reads = parse_settings(input, &first, &error);
    if (reads) {
        if (merge_settings(input, first) != input) return "a save of what the text reads as changes the text";
        if (!(fields_of(first) == readable_fields(input))) return "the text reads unlike its lines";
    } else if (!first.IsEmpty()) {
        return "a text that does not read gives fields";
    }
    const std::vector<BMessage> messages = messages_for(input);
    for (size_t i = 0; i < messages.size(); ++i) {
        const Fields given = fields_of(messages[i]);
        const std::string saved = merge_settings(input, messages[i]);
        std::string why = wrong_fields(input, saved, given);
        if (why.empty()) why = lost_line(input, saved, given);
        if (!why.empty()) return "saving " + show(given) + ": " + why;
    }
    return "";
}

std::string settings_file_failure(const std::string& input, const std::string& dir) {
    const std::string path = dir + "/settings";
    // Load, save what was loaded, load again.
    write_file(path, input);
    BMessage first;
    const bool reads = load_settings(path, &first);
    if (!save_settings(path, first)) return "a save of what was loaded failed";
    const std::string after = read_file(path);
    BMessage again;
    if (!reads) {
        if (after != input) return "a save of the defaults rewrote a file that does not read";
    } else if (!load_settings(path, &again) || !(fields_of(again) == fields_of(first))) {
        return "load, save, load gives " + show(fields_of(again)) + " after " + show(fields_of(first));
    }

    // The panel: the module's speed, one step on.
    write_file(path, input);
    BMessage module;
    load_module_settings(path, &module);
    int32 rots = rots_setting::kDefault;
    module.FindInt32(rots_setting::kName, &rots);
    rots = rots_setting::clamp(rots);
    BMessage state;
    state.AddInt32(rots_setting::kName, rots == rots_setting::kMax ? rots - 1 : rots + 1);
    const Fields given = fields_of(state);
    if (!save_settings(path, state)) {
        if (merge_settings(input, state).size() <= kSettingsMaxBytes) return "the panel's save failed";
        if (read_file(path) != input) return "a refused save changed the file";
        return "";
    }
    const std::string saved = read_file(path);
    BMessage back;
    if (!load_module_settings(path, &back)) return "the file the panel saved does not load";
    // An empty file is written anew.
    if (input.empty()) return saved == format_settings(state) ? "" : "an empty file is not written anew";
    std::string why = wrong_fields(input, saved, given);
    if (why.empty()) why = lost_line(input, saved, given);
    return why.empty() ? "" : "the panel's save: " + why;
}
