#include "platform/kits/message.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <variant>
#include <vector>

namespace {

using Value = std::variant<int32, int64, bool, float, std::string>;

// The values of one field, in the order added.  The first is kept in place,
// so that a field of one value (nearly every field) is copied and freed
// without storage of its own.
class Values {
public:
    size_t size() const { return count_; }
    Value& operator[](size_t i) { return i == 0 ? first_ : rest_[i - 1]; }
    const Value& operator[](size_t i) const { return i == 0 ? first_ : rest_[i - 1]; }
    void push_back(Value v) {
        if (count_ == 0)
            first_ = std::move(v);
        else
            rest_.push_back(std::move(v));
        ++count_;
    }
    bool operator==(const Values& o) const { return count_ == o.count_ && first_ == o.first_ && rest_ == o.rest_; }

private:
    size_t count_ = 0;
    Value first_;
    std::vector<Value> rest_;
};

}  // namespace

// One named field: its type code and its values.
struct BMessage::Field {
    std::string name;
    type_code type;
    Values values;
    bool operator==(const Field& o) const { return name == o.name && type == o.type && values == o.values; }
};

// `list` holds the fields in the order they were added; `slots` is an index
// from name to position in `list`, kept in step by every change: an open
// hash table with linear probing, each slot a position or kEmpty, at most
// half full.  A flat table of positions (rather than a map of names) keeps
// copying and freeing a message of many fields cheap.
struct BMessage::Fields {
    static constexpr uint32 kEmpty = UINT32_MAX;
    std::vector<Field> list;
    std::vector<uint32> slots;

    // The slot that holds `name`'s position, or the empty slot where it
    // would go.  `slots` must not be empty.
    size_t slot_of(const char* name) const {
        const size_t mask = slots.size() - 1;
        for (size_t s = std::hash<std::string_view>{}(name) & mask;; s = (s + 1) & mask)
            if (slots[s] == kEmpty || list[slots[s]].name == name) return s;
    }
    // Makes the table anew for the fields in `list`, with room to grow.
    void rebuild() {
        size_t size = 16;
        while (size < 4 * list.size()) size *= 2;
        slots.assign(size, kEmpty);
        for (size_t i = 0; i < list.size(); ++i) slots[slot_of(list[i].name.c_str())] = uint32(i);
    }

    const Field* find(const char* name) const {
        if (!name || slots.empty()) return nullptr;
        const uint32 at = slots[slot_of(name)];
        return at == kEmpty ? nullptr : &list[at];
    }
    // Adds a field named `name`, which the message does not hold yet.
    Field* add(const char* name, type_code type) {
        list.push_back({name, type, {}});
        if (2 * list.size() > slots.size())
            rebuild();
        else
            slots[slot_of(name)] = uint32(list.size() - 1);
        return &list.back();
    }
    // Every field after f moves up a place, so the table is made anew.
    void remove(const Field* f) {
        list.erase(list.begin() + (f - list.data()));
        rebuild();
    }
    void clear() {
        list.clear();
        slots.clear();
    }
};

namespace {

// The type code that stands for the C++ type T in a message.
template <typename T>
constexpr type_code type_of();
template <>
constexpr type_code type_of<int32>() { return B_INT32_TYPE; }
template <>
constexpr type_code type_of<int64>() { return B_INT64_TYPE; }
template <>
constexpr type_code type_of<bool>() { return B_BOOL_TYPE; }
template <>
constexpr type_code type_of<float>() { return B_FLOAT_TYPE; }
template <>
constexpr type_code type_of<std::string>() { return B_STRING_TYPE; }

}  // namespace

BMessage::BMessage() : BMessage(0) {}

BMessage::BMessage(uint32 command) : what(command), fields_(new Fields) {}

BMessage::BMessage(const BMessage& other) : what(other.what), fields_(new Fields(*other.fields_)) {}

BMessage& BMessage::operator=(const BMessage& other) {
    if (this != &other) {
        what = other.what;
        *fields_ = *other.fields_;
    }
    return *this;
}

BMessage::~BMessage() { delete fields_; }

const BMessage::Field* BMessage::find(const char* name) const { return fields_->find(name); }

BMessage::Field* BMessage::find(const char* name) {
    return const_cast<Field*>(static_cast<const BMessage*>(this)->find(name));
}

namespace {

// Appends value to field f, or to a new field `name` added to `fields`
// when f is null; B_BAD_TYPE when f has another type, B_BAD_VALUE for a
// null name.
template <typename T, typename Fields, typename FieldT>
status_t add_value(Fields& fields, FieldT* f, const char* name, T value) {
    if (!name) return B_BAD_VALUE;
    if (!f) {
        f = fields.add(name, type_of<T>());
    } else if (f->type != type_of<T>()) {
        return B_BAD_TYPE;
    }
    f->values.push_back(std::move(value));
    return B_OK;
}

// The index-th value of type T in field f, or null (with the reason in
// *status: B_NAME_NOT_FOUND, B_BAD_TYPE or B_BAD_INDEX).
template <typename T, typename FieldT>
auto* value_at(FieldT* f, int32 index, status_t* status) {
    using Ptr = decltype(&std::get<T>(f->values[0]));
    if (!f) {
        *status = B_NAME_NOT_FOUND;
        return Ptr(nullptr);
    }
    if (f->type != type_of<T>()) {
        *status = B_BAD_TYPE;
        return Ptr(nullptr);
    }
    if (index < 0 || size_t(index) >= f->values.size()) {
        *status = B_BAD_INDEX;
        return Ptr(nullptr);
    }
    *status = B_OK;
    return &std::get<T>(f->values[size_t(index)]);
}

// Copies the index-th value of type T of field f to *out (when it exists).
template <typename T, typename Out, typename FieldT>
status_t find_value(const FieldT* f, int32 index, Out* out) {
    if (!out) return B_BAD_VALUE;
    status_t st;
    if (const T* v = value_at<T>(f, index, &st)) *out = Out(*v);
    return st;
}

// Sets the first value of field f, which must exist with type T.
template <typename T, typename FieldT>
status_t replace_value(FieldT* f, T value) {
    status_t st;
    if (T* v = value_at<T>(f, 0, &st)) *v = std::move(value);
    return st;
}

}  // namespace

status_t BMessage::AddInt32(const char* name, int32 value) { return add_value(*fields_, find(name), name, value); }
status_t BMessage::AddInt64(const char* name, int64 value) { return add_value(*fields_, find(name), name, value); }
status_t BMessage::AddBool(const char* name, bool value) { return add_value(*fields_, find(name), name, value); }
status_t BMessage::AddFloat(const char* name, float value) { return add_value(*fields_, find(name), name, value); }
status_t BMessage::AddString(const char* name, const char* value) {
    if (!value) return B_BAD_VALUE;
    return add_value(*fields_, find(name), name, std::string(value));
}

status_t BMessage::FindInt32(const char* name, int32* value) const { return find_value<int32>(find(name), 0, value); }
status_t BMessage::FindInt32(const char* name, int32 index, int32* value) const {
    return find_value<int32>(find(name), index, value);
}
status_t BMessage::FindInt64(const char* name, int64* value) const { return find_value<int64>(find(name), 0, value); }
status_t BMessage::FindInt64(const char* name, int32 index, int64* value) const {
    return find_value<int64>(find(name), index, value);
}
status_t BMessage::FindBool(const char* name, bool* value) const { return find_value<bool>(find(name), 0, value); }
status_t BMessage::FindBool(const char* name, int32 index, bool* value) const {
    return find_value<bool>(find(name), index, value);
}
status_t BMessage::FindFloat(const char* name, float* value) const { return find_value<float>(find(name), 0, value); }
status_t BMessage::FindFloat(const char* name, int32 index, float* value) const {
    return find_value<float>(find(name), index, value);
}
status_t BMessage::FindString(const char* name, const char** value) const { return FindString(name, 0, value); }
status_t BMessage::FindString(const char* name, int32 index, const char** value) const {
    if (!value) return B_BAD_VALUE;
    status_t st;
    if (const std::string* v = value_at<std::string>(find(name), index, &st)) *value = v->c_str();
    return st;
}

status_t BMessage::ReplaceInt32(const char* name, int32 value) { return replace_value(find(name), value); }
status_t BMessage::ReplaceInt64(const char* name, int64 value) { return replace_value(find(name), value); }
status_t BMessage::ReplaceBool(const char* name, bool value) { return replace_value(find(name), value); }
status_t BMessage::ReplaceFloat(const char* name, float value) { return replace_value(find(name), value); }
status_t BMessage::ReplaceString(const char* name, const char* value) {
    if (!value) return B_BAD_VALUE;
    return replace_value(find(name), std::string(value));
}

status_t BMessage::RemoveName(const char* name) {
    const Field* f = find(name);
    if (!f) return B_NAME_NOT_FOUND;
    fields_->remove(f);
    return B_OK;
}

status_t BMessage::MakeEmpty() {
    fields_->clear();
    return B_OK;
}

bool BMessage::IsEmpty() const { return fields_->list.empty(); }

int32 BMessage::CountNames() const { return int32(fields_->list.size()); }

status_t BMessage::GetInfo(int32 index, const char** name, type_code* type, int32* count) const {
    if (index < 0 || size_t(index) >= fields_->list.size()) return B_BAD_INDEX;
    const Field& f = fields_->list[size_t(index)];
    if (name) *name = f.name.c_str();
    if (type) *type = f.type;
    if (count) *count = int32(f.values.size());
    return B_OK;
}

bool BMessage::operator==(const BMessage& other) const {
    return what == other.what && fields_->list == other.fields_->list;
}
